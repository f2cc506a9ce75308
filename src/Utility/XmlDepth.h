#pragma once

#include <QByteArray>
#include <QString>

// Qt's DOM parser and its node tree recurse once per nesting level, so a document nested
// deeply enough (a hostile camera definition, a KML file of nested folders) ends the
// program with a stack overflow. Every XML text goes through this check before a DOM is
// built from it: a scan with Qt's stream reader, which keeps its element stack on the heap.
namespace XmlDepth {

// Deepest element nesting a document may have. Real files stay far below it (camera
// definitions and KML files nest a dozen levels or so).
constexpr int kMaxDepth = 1024;

// True when no element of xml is nested deeper than maxDepth. Otherwise false, with a
// translated reason in errorString. A document that is not well formed passes here: the
// DOM parser that follows reports its error as before.
bool check(const QByteArray& xml, QString& errorString, int maxDepth = kMaxDepth);

} // namespace XmlDepth
