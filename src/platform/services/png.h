#pragma once

// PNG decoding of downloaded pictures.

#include "platform/services/result.h"
#include "platform/services/web.h"

#include <string_view>

namespace zv::services {

// Decodes a PNG file into RGBA: every colour type, bit depths 1 to 16, with transparency, not
// interlaced. Anything else fails with the reason.
Result<Picture> decodePng(std::string_view bytes);

} // namespace zv::services
