#pragma once
// A small element tree for task files: the reader turns a document into
// TXmlNode (namespaces dropped, text of leaf elements kept, comments and
// processing instructions skipped), the writer turns a tree back into a
// document in one default namespace. Both mirror each other, so a tree
// written and read again is the same.
//
// Stateless; any thread.

#include "scheduling/TaskDefinitionData.h"

#include <QByteArray>
#include <QString>

class QXmlStreamReader;

// The root element; false, with a message, when the text is no well-formed document.
bool ReadXmlTree(QXmlStreamReader& reader, TXmlNode& root, QString* error);
// The document with the XML declaration (encoding "UTF-8") and the root in namespace ns.
QString WriteXmlTree(const TXmlNode& root, const QString& ns);

// Building and reading trees.
TXmlNode XmlElement(const QString& name, const QString& text = QString());
TXmlNode& AddChild(TXmlNode& parent, const QString& name, const QString& text = QString());
const TXmlNode* FindChild(const TXmlNode& parent, const QString& name);
QString ChildText(const TXmlNode& parent, const QString& name, const QString& fallback = QString());
QString AttributeValue(const TXmlNode& node, const QString& name);
// False for a text XML cannot hold (control characters, lone surrogates).
bool IsXmlText(const QString& text);
