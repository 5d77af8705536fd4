#pragma once

#include "server/database.h"
#include "server/engines.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::server {

// This server instance among the others on one PostgreSQL store: a follower applies what they
// commit, read from the change table in order past the last change applied, woken by NOTIFY (and
// every 200 ms should a notice be lost), and job locks keep a job to one instance at a time.
class SharedStore : public Peers {
public:
  // Shares the instances, loaded at change `mark`, and starts following.
  SharedStore(std::string url, std::vector<Instance*> instances, std::uint64_t mark, LogFn log);
  ~SharedStore() override;
  SharedStore(const SharedStore&) = delete;
  SharedStore& operator=(const SharedStore&) = delete;

  const std::string& origin() const override { return origin_; }
  void catchUp() override;
  void alone(const std::string& job, const std::function<void()>& fn) override;

private:
  void follow();
  void prune();

  std::string url_;
  std::string origin_;
  std::vector<Instance*> instances_;
  LogFn log_;

  std::mutex catchUpMutex_;
  std::unique_ptr<Connection> reader_;
  std::uint64_t last_;

  // Held through a job, which may run another inside it.
  std::recursive_mutex jobsMutex_;
  std::unique_ptr<Connection> jobs_;

  std::mutex stopMutex_;
  bool stopping_ = false;
  std::thread follower_;
};

// Loads the instances from the store; on PostgreSQL also shares them with the other server
// instances there (none is returned for SQLite). Destroy it before the instances.
std::unique_ptr<SharedStore> loadShared(Store& store, const StoreLocation& where,
                                        const std::vector<Instance*>& instances, LogFn log);

} // namespace zv::server
