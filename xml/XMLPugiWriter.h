// The text of a pugixml document as TPyxXMLPugi writes it: the declaration with
// version "1.0" and encoding "iso-8859-1", then the document element, one
// element per line, indented by two spaces per level; lines end with "\n".
// Bytes pass through unchanged apart from escaping:
// - text: "&", "<", ">" as entities; line breaks and other control characters
//   as character references, so no value ever spans lines; a text made only of
//   blanks entirely as character references, so a reader keeps it;
// - attribute values: additionally '"' as "&quot;" and "'" as "&apos;", tab too
//   as a character reference (a reader would turn a raw tab into a blank).
// An element holding text is written on one line with its content unindented,
// so its text reads back exactly; an element without text or children is
// written as "<name/>". Text stops at a zero byte (XML cannot carry it).
// The walk is iterative: nesting depth costs heap, never stack.
#pragma once

#include <pugixml.hpp>
#include <string>

namespace tessaline {

std::string WritePugiXML(const pugi::xml_node& DocumentElement);

} // namespace tessaline
