// The shared tree against the plain JSON tree: the same sets give the same value, bytes and ETag
// at every node, and what a reader holds never changes under later writes.
#include "server/shared_tree.h"

#include <gtest/gtest.h>

namespace zv::server::tree {
namespace {

struct Step {
  const char* path;
  const char* value; // canonical JSON text; "null" removes
};

// Each run applies its steps in order to both trees.
const std::vector<std::vector<Step>> kRuns = {
    {{"a/b", "1"}, {"a/c", R"("x")"}, {"a/b", "null"}},
    {{"a/b/c", "true"}, {"a", "5"}, {"a/d", "2.5"}},
    {{"", R"({"x": {"y": 1}, "z": "\u00e9\"q"})"}, {"x/y", "null"}},
    {{"users/p1/login_id", R"("s1")"}, {"users/p2/login_id", R"("s2")"}, {"users", "null"}},
    {{"a", "1"}, {"a/b/c", "null"}, {"q", "null"}, {"a/b", R"({"0": 3, "1": 4})"}},
    {{"list/0", "1"}, {"list/1", "2"}, {"list/0", "null"}, {"n", "-7"}, {"f", "1e300"}},
};

Path pathOf(const char* text) {
  return parsePath(text);
}

// Every node of `json` has its twin in `node` with the same value, bytes and ETag.
void expectSame(const Json& json, const NodePtr& node, const std::string& where) {
  ASSERT_EQ(json.is_null(), node == nullptr) << where;
  EXPECT_EQ(etag(node), etag(json)) << where;
  if (node == nullptr) {
    return;
  }
  EXPECT_EQ(node->json(), json) << where;
  std::string text;
  node->dump(text);
  EXPECT_EQ(text, json.dump()) << where;
  if (json.is_object()) {
    for (const auto& [key, child] : json.items()) {
      expectSame(child, find(node, {key}), where + "/" + key);
    }
  }
}

TEST(SharedTree, SetsGiveTheJsonTreesValueBytesAndETags) {
  for (std::size_t r = 0; r < kRuns.size(); ++r) {
    Json json;
    std::shared_ptr<Node> node;
    for (const auto& step : kRuns[r]) {
      const Json value = Json::parse(step.value);
      tree::set(json, pathOf(step.path), value);
      tree::set(node, pathOf(step.path), value);
      expectSame(json, node, "run " + std::to_string(r) + " after " + step.path);
    }
  }
}

TEST(SharedTree, WhatAReaderHoldsStaysAsItWasRead) {
  for (std::size_t r = 0; r < kRuns.size(); ++r) {
    Json json;
    std::shared_ptr<Node> node;
    // A snapshot of the root and of each step's node, taken after each step and checked at the
    // end, whatever the later steps changed in place or copied.
    std::vector<std::pair<Json, NodePtr>> held;
    for (const auto& step : kRuns[r]) {
      const Json value = Json::parse(step.value);
      tree::set(json, pathOf(step.path), value);
      tree::set(node, pathOf(step.path), value);
      held.emplace_back(json, node);
      held.emplace_back(tree::get(json, pathOf(step.path)), find(node, pathOf(step.path)));
      // Ask for the ETag now so that a stale one would be kept.
      (void)etag(node);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
      expectSame(held[i].first, held[i].second,
                 "run " + std::to_string(r) + " snapshot " + std::to_string(i));
    }
  }
}

TEST(SharedTree, AWriteCopiesOnlyTheHeldNodesOnItsPath) {
  std::shared_ptr<Node> root;
  tree::set(root, {"a", "x"}, 1);
  tree::set(root, {"b", "y"}, 2);
  const Node* aBefore = find(root, {"a"}).get();
  NodePtr b = find(root, {"b"});
  tree::set(root, {"a", "x"}, 3);
  // Nobody held "a": it changed in place. "b" is off the path: still the same node.
  EXPECT_EQ(find(root, {"a"}).get(), aBefore);
  EXPECT_EQ(find(root, {"b"}), b);
  NodePtr a = find(root, {"a"});
  tree::set(root, {"a", "x"}, 4);
  EXPECT_NE(find(root, {"a"}), a);
  EXPECT_EQ(a->json(), Json::parse(R"({"x": 3})"));
  EXPECT_EQ(find(root, {"b"}), b);
}

TEST(SharedTree, LoadsAStoredValueAsItIs) {
  const Json stored = Json::parse(R"({"a": {"b": [1, 2]}, "c": null, "d": {}, "e": "s"})");
  // Null and empty members are not stored; an array a file never holds is kept whole.
  expectSame(Json::parse(R"({"a": {"b": [1, 2]}, "e": "s"})"), Node::from(stored), "loaded");
  EXPECT_EQ(Node::from(Json::object()), nullptr);
}

} // namespace
} // namespace zv::server::tree
