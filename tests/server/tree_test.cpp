/*
 * Pins down the rules of the JSON tree: which keys, paths and bodies are accepted, the single form
 * a value is reduced to, and how writes and queries treat their edge cases. Limits on a body are
 * measured on its text, canonical() brings equal values to the same form so that their etags
 * agree, and toClient() turns dense index keys back into arrays. The tests share no state, and
 * each builds its own small tree.
 */
#include "server/tree.h"

#include <gtest/gtest.h>

namespace zv::server::tree {
namespace {

TEST(TreeKeys, RefusesTheCharactersPathsCannotHold) {
  struct Case {
    std::string key;
    bool ok;
  };
  // Non-ASCII text is accepted only as valid UTF-8: \xc3\xa9 passes, while a lone \xff and the
  // overlong \xc0\xaf are refused. The NUL case gives its length, since a plain literal would stop
  // at the NUL and test the good key "nul".
  const Case cases[] = {{"alice", true},
                        {"2021-03-07", true},
                        {"log_12345", true},
                        {"a b (Token)", true},
                        {"Txn ID:12", true},
                        {"", false},
                        {"a.b", false},
                        {"a$", false},
                        {"#x", false},
                        {"[0]", false},
                        {"a]", false},
                        {"a/b", false},
                        {"tab\there", false},
                        {std::string("nul\0x", 5), false},
                        {"del\x7f", false},
                        {"caf\xc3\xa9", true},
                        {"bad\xff", false},
                        {"\xc0\xaf", false},
                        {std::string(769, 'k'), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(keyProblem(c.key).empty(), c.ok) << "key: " << c.key;
  }
}

TEST(TreeKeys, PathsSplitAndCheckEachKey) {
  // One slash at either end is ignored, but an empty key in the middle is an error, not something
  // to skip.
  EXPECT_EQ(parsePath("/users/abc/"), (Path{"users", "abc"}));
  EXPECT_TRUE(parsePath("/").empty());
  EXPECT_THROW(parsePath("users//abc"), std::invalid_argument);
  EXPECT_THROW(parsePath("users/a.b"), std::invalid_argument);
  std::string deep;
  // Builds a path of 33 keys, which is too deep.
  for (int i = 0; i < 33; ++i) {
    deep += "/k";
  }
  EXPECT_THROW(parsePath(deep), std::invalid_argument);
}

TEST(TreeBody, DepthIsCountedWithoutBeingFooledByStrings) {
  // The brackets inside the string do not count; the outer object, the array and the inner object
  // make 3. In the next case an escaped quote must not end the string early.
  EXPECT_EQ(nestingDepth(R"({"a": "[[[[{{{{", "b": [1, {"c": 2}]})"), 3);
  EXPECT_EQ(nestingDepth(R"("\"[[[")"), 0);
  // The limit lies between these two lines: 33 levels are refused and 32 accepted.
  EXPECT_THROW(parseBody(std::string(33, '[') + std::string(33, ']')), std::invalid_argument);
  EXPECT_NO_THROW(parseBody(std::string(32, '[') + std::string(32, ']')));
  EXPECT_THROW(parseBody("{\"a\": "), std::invalid_argument);
  EXPECT_THROW(parseBody(R"({"ok": {"bad.key": 1}})"), std::invalid_argument);
}

TEST(TreeBody, KeysAreMembersAndArrayElementsCountedWithoutParsing) {
  // Members and elements count at every level. In the fifth case three elements plus the 1 inside
  // the second give 4; in the sixth a, b, two elements and c give 5. Colons and commas inside
  // strings add nothing.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"1", 0},
      {"{}", 0},
      {"[ ]", 0},
      {"[1, 2, 3]", 3},
      {"[[], [1], {}]", 4},
      {R"({"a": 1, "b": [1, {"c": 2}]})", 5},
      {R"({"a:b": "x, y: z", "c": "\"q: [1, 2]\""})", 2},
  };
  for (const auto& [text, keys] : cases) {
    EXPECT_EQ(measure(text).keys, keys) << text;
  }
}

TEST(TreeCanonical, NullsEmptiesArraysAndNumbersHaveOneForm) {
  // Nulls and empty objects are dropped from the inside out: d goes, which empties c, and in the
  // end the whole value is null.
  EXPECT_EQ(canonical(Json::parse(R"({"a": null, "b": {}, "c": {"d": {}}})")), Json());
  // An array becomes an object keyed by index. The null is left out but the later element keeps
  // its number, so "2" follows "0".
  EXPECT_EQ(canonical(Json::parse(R"(["x", null, "z"])")), Json::parse(R"({"0": "x", "2": "z"})"));
  EXPECT_EQ(canonical(Json::parse("1.0")).dump(), "1");
  EXPECT_EQ(canonical(Json::parse("-0.0")).dump(), "0");
  EXPECT_EQ(canonical(Json::parse("2.5")).dump(), "2.5");
  // Member order, 3.0 against 3, and array against index keys all vanish in the canonical form, so
  // the etags match. The number 1 and the text "1" stay different.
  EXPECT_EQ(etag(canonical(Json::parse(R"({"n": 3.0, "a": [1]})"))),
            etag(canonical(Json::parse(R"({"a": {"0": 1}, "n": 3})"))));
  EXPECT_NE(etag(canonical(Json::parse("1"))), etag(canonical(Json::parse("\"1\""))));
}

TEST(TreeCanonical, DenseObjectsComeBackAsArrays) {
  EXPECT_EQ(toClient(Json::parse(R"({"0": "a", "1": {"0": 5}})")), Json::parse(R"(["a", [5]])"));
  // A gap in the indexes keeps the object as it is, and so does "01", which is not how an index is
  // written.
  EXPECT_EQ(toClient(Json::parse(R"({"0": "a", "2": "c"})")),
            Json::parse(R"({"0": "a", "2": "c"})"));
  EXPECT_EQ(toClient(Json::parse(R"({"01": "a"})")), Json::parse(R"({"01": "a"})"));
  // As text, "10" sorts between "1" and "2". Eleven elements therefore show that values are placed
  // by number and not in the order of the keys.
  Json eleven = Json::object();
  for (int i = 0; i < 11; ++i) {
    eleven[std::to_string(i)] = i;
  }
  EXPECT_EQ(toClient(eleven).size(), 11u);
  EXPECT_TRUE(toClient(eleven).is_array());
  EXPECT_EQ(toClient(eleven)[10], 10);
}

TEST(TreeSet, RemovingTheLastChildRemovesEmptyParents) {
  Json root;
  set(root, {"a", "b", "c"}, 1);
  set(root, {"a", "x"}, 2);
  set(root, {"a", "b", "c"}, Json());
  // Removing c empties b, so b goes as well, while x keeps a alive.
  EXPECT_EQ(root, Json::parse(R"({"a": {"x": 2}})"));
  set(root, {"a", "x"}, Json());
  EXPECT_TRUE(root.is_null());
  set(root, {"s"}, "scalar");
  set(root, {"s", "child"}, 3);
  // A write below a scalar replaces the scalar with an object.
  EXPECT_EQ(root, Json::parse(R"({"s": {"child": 3}})"));
}

TEST(TreeQuery, OrdersByChildFiltersAndLimits) {
  Json node = Json::parse(R"({
    "k1": {"name": "bob", "score": 5},
    "k2": {"name": "amy", "score": 9},
    "k3": {"name": "bob", "score": 1},
    "k4": {"score": 7},
    "k5": {"name": "cid", "score": 2.5}})");
  Query byName;
  byName.orderBy = "name";
  byName.equalTo = "bob";
  EXPECT_EQ(runQuery(node, byName), Json::parse(R"({"k1": {"name": "bob", "score": 5},
                                                     "k3": {"name": "bob", "score": 1}})"));
  // Both matches have the same name, so the tie is settled by key and k1 comes first.
  byName.limitToFirst = 1;
  EXPECT_EQ(runQuery(node, byName).size(), 1u);
  EXPECT_TRUE(runQuery(node, byName).contains("k1"));

  Query top;
  top.orderBy = "score";
  // In order the scores are 1, 2.5, 5, 7 and 9, so the last two belong to k4 and k2.
  top.limitToLast = 2;
  Json best = runQuery(node, top);
  EXPECT_EQ(best.size(), 2u);
  EXPECT_TRUE(best.contains("k2") && best.contains("k4"));

  Query none;
  none.orderBy = "name";
  none.equalTo = "zed";
  // No match gives null, not an empty object.
  EXPECT_TRUE(runQuery(node, none).is_null());
  Query missingOrder;
  // A filter without an order to apply it to is an error.
  missingOrder.equalTo = 1;
  EXPECT_THROW(runQuery(node, missingOrder), std::invalid_argument);
}

} // namespace
} // namespace zv::server::tree
