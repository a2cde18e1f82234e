// Where the image addresses of a toast's XML stand: the values of the "src" attributes of its "image"
// elements. The text is read once from start to end; comments, CDATA sections, processing instructions and
// declarations are passed over, and so is every other element and attribute.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace Dravik::ImageXml {

// One attribute value as it stands in the XML, between its quotes: [begin, end).
struct ValueSpan {
    std::size_t begin;
    std::size_t end;
};

// The "src" values of the "image" elements, in document order. Text that is not well-formed ends the scan
// where it stops making sense; what came before stays found.
std::vector<ValueSpan> imageSources(std::wstring_view xml);

} // namespace Dravik::ImageXml
