#include "server/database.h"

#include <algorithm>

namespace zv::server {

namespace {

bool overlaps(const tree::Path& a, const tree::Path& b) {
  std::size_t n = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

struct Leaf {
  std::string path;
  std::string value;
};

struct PersistedSet {
  std::vector<std::string> ancestors; // rows that may hold a scalar the new value replaces
  std::string path;
  std::vector<Leaf> leaves;
};

} // namespace

void Instance::load(tree::Json root) {
  std::lock_guard lock(mutex_);
  root_ = std::move(root);
}

Instance::Snapshot Instance::read(const tree::Path& path, const tree::Query& query) const {
  std::lock_guard lock(mutex_);
  Snapshot snap;
  const tree::Json* node = tree::find(root_, path);
  if (query.any()) {
    snap.value = node != nullptr ? tree::runQuery(*node, query) : tree::Json();
  } else if (node != nullptr) {
    snap.value = *node;
  }
  snap.etag = tree::etag(snap.value);
  snap.seq = lastSeq_;
  return snap;
}

Instance::Result Instance::write(const Write& write) {
  std::lock_guard lock(mutex_);
  Result result;
  if (write.ifMatch) {
    const tree::Json* current = tree::find(root_, write.base);
    std::string currentTag = tree::etag(current != nullptr ? *current : tree::Json());
    if (!tree::etagMatches(*write.ifMatch, currentTag)) {
      result.value = current != nullptr ? *current : tree::Json();
      result.etag = std::move(currentTag);
      result.seq = lastSeq_;
      return result;
    }
  }
  if (write.check) {
    write.check(root_);
  }
  if (!store_.healthy()) {
    throw HttpError(503, "database unavailable after a failed commit");
  }
  auto sets = std::make_shared<std::vector<PersistedSet>>();
  sets->reserve(write.sets.size());
  for (const auto& [path, value] : write.sets) {
    PersistedSet ps;
    for (std::size_t k = 0; k < path.size(); ++k) {
      ps.ancestors.push_back(
          tree::joinPath(tree::Path(path.begin(), path.begin() + static_cast<long>(k))));
    }
    ps.path = tree::joinPath(path);
    tree::Path prefix = path;
    tree::forEachLeaf(value, prefix, [&](const tree::Path& leafPath, const tree::Json& leaf) {
      ps.leaves.push_back({tree::joinPath(leafPath), leaf.dump()});
    });
    sets->push_back(std::move(ps));
    tree::set(root_, path, value);
  }
  const std::int64_t inst = id_;
  lastSeq_ = store_.submit([sets, inst](Sql& sql) {
    for (const auto& ps : *sets) {
      for (const auto& ancestor : ps.ancestors) {
        sql.query("DELETE FROM nodes WHERE inst = ?1 AND path = ?2")
            .bind(1, inst)
            .bind(2, ancestor)
            .run();
      }
      if (ps.path.empty()) {
        sql.query("DELETE FROM nodes WHERE inst = ?1").bind(1, inst).run();
      } else {
        // Two statements, not one with OR, so that each is a range on the primary key.
        sql.query("DELETE FROM nodes WHERE inst = ?1 AND path = ?2")
            .bind(1, inst)
            .bind(2, ps.path)
            .run();
        sql.query("DELETE FROM nodes WHERE inst = ?1 AND path > ?2 AND path < ?3")
            .bind(1, inst)
            .bind(2, ps.path + "/")
            .bind(3, ps.path + "0")
            .run();
      }
      for (const auto& leaf : ps.leaves) {
        sql.query("INSERT INTO nodes(inst, path, value) VALUES(?1, ?2, ?3)")
            .bind(1, inst)
            .bind(2, leaf.path)
            .bind(3, leaf.value)
            .run();
      }
    }
  });
  notifyWatches(write.sets);
  result.applied = true;
  result.value = tree::get(root_, write.base);
  result.etag = tree::etag(result.value);
  result.seq = lastSeq_;
  return result;
}

void Instance::notifyWatches(const std::vector<std::pair<tree::Path, tree::Json>>& sets) const {
  for (const auto& w : watches_) {
    for (const auto& set : sets) {
      if (overlaps(w->path, set.first)) {
        w->onChange();
        break;
      }
    }
  }
}

std::shared_ptr<Instance::Watch> Instance::watch(tree::Path path, std::function<void()> onChange) {
  auto w = std::make_shared<Watch>();
  w->path = std::move(path);
  w->onChange = std::move(onChange);
  std::lock_guard lock(mutex_);
  watches_.push_back(w);
  return w;
}

void Instance::unwatch(const std::shared_ptr<Watch>& watch) {
  std::lock_guard lock(mutex_);
  watches_.remove(watch);
}

void Instance::shutdown() {
  std::lock_guard lock(mutex_);
  watches_.clear();
}

void loadInstances(Store& store, std::vector<Instance*> instances) {
  std::vector<tree::Json> roots(instances.size());
  store.read([&](Sql& sql) {
    auto q = sql.query("SELECT inst, path, value FROM nodes");
    while (q.step()) {
      auto inst = static_cast<std::size_t>(q.integer(0));
      for (std::size_t i = 0; i < instances.size(); ++i) {
        if (static_cast<std::size_t>(instances[i]->id()) == inst) {
          tree::set(roots[i], tree::parsePath(q.text(1)), tree::Json::parse(q.text(2)));
        }
      }
    }
  });
  for (std::size_t i = 0; i < instances.size(); ++i) {
    instances[i]->load(std::move(roots[i]));
  }
}

} // namespace zv::server
