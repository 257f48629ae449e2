// The text of a pugixml document as TPyxXMLPugi writes it: the declaration with
// version "1.0" and encoding "iso-8859-1", then the document element, one
// element per line, indented by two spaces per level; lines end with "\n".
// Bytes pass through unchanged apart from escaping:
// - text: "&", "<", ">" as entities; LF and CR as character references
//   ("&#10;", "&#13;"), so no value ever spans lines; a text made only of
//   blanks entirely as character references, so a reader keeps it;
// - attribute values: additionally '"' as "&quot;" and "'" as "&apos;", tab too
//   as a character reference (a reader would turn a raw tab into a blank);
// - every other control byte 0x01-0x1F, which XML 1.0 cannot carry even as a
//   reference, as a reference to its stand-in noncharacter U+FDD0 + byte
//   ("&#xFDD1;" for 0x01), and the UTF-8 bytes of such a noncharacter in a text
//   as "&#xFDD0;" and its own reference; TPyxXMLPugi's loader turns both back
//   (XMLControlText.h has the whole rule). No text or attribute value holds a
//   character that XML 1.0 forbids.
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
