/*
 * Counts open elements while streaming through the XML and stops at the first one nested deeper
 * than allowed, so the rest of the text is not read.
 */
#include "XmlDepth.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace {

bool scan(QXmlStreamReader& reader, QString& errorString, int maxDepth)
{
    // Cleared first, so an earlier message does not survive a pass.
    errorString.clear();
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root counts as depth 1: with maxDepth 2, an element inside a child of the root
            // makes 3 and fails.
            if (++depth > maxDepth) {
                errorString = QCoreApplication::translate("XmlDepth", "The XML document nests its elements more than %1 levels deep (line %2).")
                                  .arg(maxDepth)
                                  .arg(reader.lineNumber());
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Invalid:
            // Not well formed: left to the DOM parser's own message.
            return true;
        default:
            break;
        }
    }
    return true;
}

} // namespace

bool XmlDepth::check(const QByteArray& xml, QString& errorString, int maxDepth)
{
    QXmlStreamReader reader(xml);
    return scan(reader, errorString, maxDepth);
}
