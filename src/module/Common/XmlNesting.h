// A check of how deep the elements of an XML text nest, made before rapidxml parses it. rapidxml goes one
// level deeper into its own recursion for each nested element, so a text from outside must not reach it
// unchecked: 100000 nested elements would run off the end of any thread's stack.
#pragma once

#include <cstddef>

namespace Ostrel::internal {

// Toast XML nests a handful of levels; this leaves ample room and keeps rapidxml's recursion small.
constexpr std::size_t maxToastXmlDepth = 256;

// Walks the zero-terminated UTF-8 text the way rapidxml (default flags) reads it, without recursion.
// True when no element lies deeper than maxDepth (a top-level element is at depth 1). False when one
// does, and also where the walk finds text that rapidxml refuses to parse.
bool xmlNestingWithin(const char* text, std::size_t maxDepth);

} // namespace Ostrel::internal
