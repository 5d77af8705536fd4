// Shared immutable nodes of the stored tree, copied on write along the written path only.
#include "server/shared_tree.h"

#include <sodium.h>

#include <atomic>

namespace zv::server::tree {

// Recurses and drops null members and objects left empty: {"a":{"b":null},"c":1} becomes a node
// holding c alone, and {"a":{"b":null}} becomes null. isObject() relies on this, since a node
// without children counts as a leaf. Arrays are kept whole in scalar_.
std::shared_ptr<Node> Node::from(const Json& stored) {
  if (stored.is_null()) {
    return nullptr;
  }
  auto node = std::make_shared<Node>();
  if (stored.is_object()) {
    for (const auto& [key, child] : stored.items()) {
      if (auto c = from(child)) {
        node->children_.emplace_hint(node->children_.end(), key, std::move(c));
      }
    }
    if (node->children_.empty()) {
      return nullptr;
    }
  } else {
    node->scalar_ = stored;
  }
  return node;
}

Json Node::json() const {
  if (!isObject()) {
    return scalar_;
  }
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  for (const auto& [key, child] : children_) {
    members.emplace_hint(members.end(), key, child->json());
  }
  return out;
}

void Node::dump(std::string& out) const {
  if (!isObject()) {
    out += scalar_.dump();
    return;
  }
  // The first separator doubles as the opening brace, which works because isObject() means at
  // least one child. Members a = 1 and b = "x" give {"a":1,"b":"x"}.
  char sep = '{';
  for (const auto& [key, child] : children_) {
    out += sep;
    sep = ',';
    out += Json(key).dump();
    out += ':';
    child->dump(out);
  }
  out += '}';
}

std::string Node::etag() const {
  // Threads may share this node, so the lock covers both the check and the hashing. The stored tag
  // includes its quotes, so a computed one is never empty.
  std::lock_guard lock(etagMutex_);
  if (etag_.empty()) {
    std::string text;
    dump(text);
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    char hex[crypto_generichash_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    etag_ = std::string("\"") + hex + "\"";
  }
  return etag_;
}

NodePtr find(const NodePtr& root, const Path& path) {
  const Node* node = root.get();
  for (const auto& key : path) {
    if (node == nullptr) {
      return nullptr;
    }
    auto it = node->children().find(key);
    if (it == node->children().end()) {
      return nullptr;
    }
    // Compares addresses, not text, because a key may occur twice: in a/b/a only the second a is
    // the end. An empty path skips the loop and yields the root.
    if (&key == &path.back()) {
      return it->second;
    }
    node = it->second.get();
  }
  return root;
}

Json get(const NodePtr& root, const Path& path) {
  const NodePtr node = find(root, path);
  return node != nullptr ? node->json() : Json();
}

std::string etag(const NodePtr& node) {
  return node != nullptr ? node->etag() : tree::etag(Json());
}

// `slot` is held by the tree only when its count is one (readers take their own count under the
// same lock as writers), so it may then change in place.
void Node::setAt(std::shared_ptr<Node>& slot, const Path& path, std::size_t depth,
                 const Json& value) {
  if (depth == path.size()) {
    slot = from(value);
    return;
  }
  if (slot == nullptr || !slot->isObject()) {
    if (value.is_null()) {
      return;
    }
    slot = std::make_shared<Node>();
  } else {
    // Removing a missing key stops here, before a needless copy or a cleared ETag.
    if (value.is_null() && !slot->children_.contains(path[depth])) {
      return;
    }
    if (slot.use_count() > 1) {
      // The copy adds a holder to each child, so the next level down sees a count above one and is
      // copied too; siblings stay shared.
      slot = std::make_shared<Node>(*slot);
    } else {
      // The last reader let go with a release; what it read happened before this change.
      std::atomic_thread_fence(std::memory_order_acquire);
      std::lock_guard lock(slot->etagMutex_);
      slot->etag_.clear();
    }
  }
  auto it = slot->children_.try_emplace(path[depth]).first;
  setAt(it->second, path, depth + 1, value);
  // Null means the child is gone. Clearing this slot in turn lets the caller do the same, so
  // removing the only leaf a/b/c also drops b and a.
  if (it->second == nullptr) {
    slot->children_.erase(it);
    if (slot->children_.empty()) {
      slot = nullptr;
    }
  }
}

void set(std::shared_ptr<Node>& root, const Path& path, const Json& value) {
  Node::setAt(root, path, 0, value);
}

} // namespace zv::server::tree
