// Database references and queries over any DatabaseBackend.

#include "platform/services/database.h"
#include "platform/services/db_path.h"

namespace zv::services {

// Changes a copy of the parameters and leaves this query as it was, so one base query can be
// refined in several ways. The new query shares the backend, and nothing is asked of it until
// getValue or watchValue.
Query Query::orderByChild(const std::string& child) const {
  auto params = params_;
  params.orderByChild = child;
  return Query(backend_, path_, params);
}

Query Query::equalTo(Json value) const {
  auto params = params_;
  params.equalTo = std::move(value);
  return Query(backend_, path_, params);
}

Query Query::limitToFirst(int count) const {
  auto params = params_;
  params.limitToFirst = count;
  return Query(backend_, path_, params);
}

void Query::getValue(ValueCallback done) const {
  backend_->get(path_, params_, std::move(done));
}

WatchHandle Query::watchValue(ValueCallback onValue) const {
  return backend_->watch(path_, params_, std::move(onValue));
}

// Splitting and joining again gives each place one spelling: "/a//b/" becomes "a/b", and "" or "/"
// becomes the root "". Characters that keys cannot hold are not checked here.
DatabaseReference::DatabaseReference(std::shared_ptr<DatabaseBackend> backend, std::string path)
    : backend_(std::move(backend)), path_(joinPath(splitPath(path))) {}

// Pasting is enough because the constructor tidies the result: from the root, "a" first gives "/a"
// and then "a". An empty relative path gives the same place back.
DatabaseReference DatabaseReference::child(const std::string& relative) const {
  return DatabaseReference(backend_, path_ + "/" + relative);
}

// Makes the key locally without asking the backend; nothing exists there until a value is written
// through the returned reference.
DatabaseReference DatabaseReference::push() const {
  return child(makePushKey());
}

std::string DatabaseReference::key() const {
  auto keys = splitPath(path_);
  return keys.empty() ? std::string() : keys.back();
}

// The empty parameters ask for the whole value, with no ordering, filter or limit.
void DatabaseReference::getValue(ValueCallback done) const {
  backend_->get(path_, {}, std::move(done));
}

WatchHandle DatabaseReference::watchValue(ValueCallback onValue) const {
  return backend_->watch(path_, {}, std::move(onValue));
}

void DatabaseReference::set(Json value, DoneCallback done) const {
  backend_->set(path_, std::move(value), std::move(done));
}

void DatabaseReference::update(Json children, DoneCallback done) const {
  backend_->update(path_, std::move(children), std::move(done));
}

void DatabaseReference::remove(DoneCallback done) const {
  backend_->remove(path_, std::move(done));
}

void DatabaseReference::runTransaction(TransactionStep step, TransactionCallback done) const {
  backend_->transaction(path_, std::move(step), std::move(done));
}

Query DatabaseReference::orderByChild(const std::string& child) const {
  return Query(backend_, path_, {}).orderByChild(child);
}

} // namespace zv::services
