/*
 * Keeps two values in the stored settings: a random id of 32 hex digits, made when no text of that
 * length is stored, and a save counter held as decimal text and raised before it is returned.
 */
#include "backend/install_id.h"

#include "platform/engine/engine.h"
#include "platform/settings/settings.h"

#include <random>
#include <string>

namespace zv::backend {

std::string installId() {
  auto& store = settings();
  std::string id = store.getString("installId");
  if (id.size() == 32) {
    return id;
  }
  std::random_device device;
  static const char kHex[] = "0123456789abcdef";
  id.clear();
  for (int i = 0; i < 32; ++i) {
    id += kHex[device() % 16];
  }
  store.setString("installId", id);
  return id;
}

long long nextSaveSeq() {
  auto& store = settings();
  const std::string text = store.getString("saveSeq", "0");
  long long seq = 0;
  try {
    seq = std::stoll(text);
  } catch (const std::exception&) {
    // Text that stoll cannot read or fit counts as 0, so 1 is returned.
    seq = 0;
  }
  ++seq;
  store.setString("saveSeq", std::to_string(seq));
  return seq;
}

} // namespace zv::backend
