#pragma once

// A whole data set moved between stores (and engines) as one JSON document.

#include "server/store.h"

#include <nlohmann/json.hpp>

namespace zv::server::transfer {

// Every row the store holds, with a checksum of that content. Rows are in a fixed order, so one
// data set gives the same document from either engine.
nlohmann::json exportAll(Store& store);

// Checks the document (form, checksum, schema version, every row) before it writes anything,
// then writes it in one transaction. A store that holds data is refused unless replace, which
// first empties it. Returns the rows written per table. Throws std::runtime_error.
nlohmann::json importAll(Store& store, const nlohmann::json& document, bool replace);

} // namespace zv::server::transfer
