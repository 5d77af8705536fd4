// The stored tree as shared immutable nodes: a read or a wake-up holds a subtree in O(1) and turns
// it into JSON outside the instance's lock, and a write copies only the nodes on its own path
// that someone still holds.
#pragma once

#include "server/tree.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zv::server::tree {

class Node;
// What readers hold: never changed while anyone holds it.
using NodePtr = std::shared_ptr<const Node>;

class Node {
public:
  Node() = default;
  // A copy shares the children; its ETag is worked out again when asked.
  Node(const Node& other) : scalar_(other.scalar_), children_(other.children_) {}
  Node& operator=(const Node&) = delete;

  // The node of a stored (canonical) value; null for null or an empty object.
  static std::shared_ptr<Node> from(const Json& stored);

  bool isObject() const { return !children_.empty(); }
  const std::map<std::string, std::shared_ptr<Node>>& children() const { return children_; }
  // The value of a leaf; null for an object.
  const Json& scalar() const { return scalar_; }
  // The stored form, built anew.
  Json json() const;
  // The same text tree::etag(json()) hashes.
  void dump(std::string& out) const;
  // tree::etag(json()), kept until the node changes.
  std::string etag() const;

private:
  friend void set(std::shared_ptr<Node>& root, const Path& path, const Json& value);
  static void setAt(std::shared_ptr<Node>& slot, const Path& path, std::size_t depth,
                    const Json& value);

  Json scalar_;
  std::map<std::string, std::shared_ptr<Node>> children_;
  mutable std::mutex etagMutex_;
  mutable std::string etag_; // empty until asked
};

NodePtr find(const NodePtr& root, const Path& path);
// The stored value at path (null when none), copied out.
Json get(const NodePtr& root, const Path& path);
std::string etag(const NodePtr& node);
// Puts an already canonical value (null removes) and drops parents left empty, as tree::set does
// for a Json tree. Nodes on the path that a reader still holds are copied first, so what a
// reader holds never changes; the others change in place.
void set(std::shared_ptr<Node>& root, const Path& path, const Json& value);

} // namespace zv::server::tree
