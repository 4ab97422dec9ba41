#include "scheduling/XmlNodes.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Deep trees are no task files; the limit keeps a hostile file from
// exhausting the stack.
constexpr int MaxDepth = 64;

bool ReadElement(QXmlStreamReader& reader, TXmlNode& node, int depth)
{
  node.Name = reader.name().toString();
  for (const QXmlStreamAttribute& a : reader.attributes())
    node.Attributes.emplace_back(a.name().toString(), a.value().toString());
  if (depth > MaxDepth) {
    reader.raiseError(QStringLiteral("elements nested too deeply"));
    return false;
  }
  QString text;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        node.Children.emplace_back();
        if (!ReadElement(reader, node.Children.back(), depth + 1))
          return false;
        break;
      }
      case QXmlStreamReader::Characters: text += reader.text(); break;
      case QXmlStreamReader::EndElement:
        // Text beside child elements is layout only.
        node.Text = node.Children.empty() ? text : QString();
        return true;
      default: break;
    }
  }
  return false;
}

// Readers turn a carriage return of the text into a line feed; as a
// character reference it stays what it is.
void WriteText(QXmlStreamWriter& writer, const QString& text)
{
  const QStringList parts = text.split(u'\r');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0)
      writer.writeEntityReference(QStringLiteral("#13"));
    writer.writeCharacters(parts[i]);
  }
}

void WriteElement(QXmlStreamWriter& writer, const TXmlNode& node)
{
  if (node.Children.empty() && node.Text.isEmpty()) {
    writer.writeEmptyElement(node.Name);
    for (const auto& [name, value] : node.Attributes)
      writer.writeAttribute(name, value);
    return;
  }
  writer.writeStartElement(node.Name);
  for (const auto& [name, value] : node.Attributes)
    writer.writeAttribute(name, value);
  if (node.Children.empty())
    WriteText(writer, node.Text);
  for (const TXmlNode& child : node.Children)
    WriteElement(writer, child);
  writer.writeEndElement();
}

}  // namespace

bool ReadXmlTree(QXmlStreamReader& reader, TXmlNode& root, QString* error)
{
  while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
  }
  bool ok = reader.isStartElement() && ReadElement(reader, root, 0);
  while (ok && !reader.atEnd())
    reader.readNext();
  ok = ok && !reader.hasError();
  if (!ok && error)
    *error = reader.hasError() ? QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString())
                               : QStringLiteral("no element");
  return ok;
}

QString WriteXmlTree(const TXmlNode& root, const QString& ns)
{
  QString text;
  QXmlStreamWriter writer(&text);
  writer.setAutoFormatting(true);
  writer.setAutoFormattingIndent(2);
  writer.writeStartDocument();
  writer.writeDefaultNamespace(ns);
  WriteElement(writer, root);
  writer.writeEndDocument();
  // The declaration names the encoding in which the text is stored.
  const qsizetype end = text.indexOf(QStringLiteral("?>"));
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"") + text.mid(end);
}

TXmlNode XmlElement(const QString& name, const QString& text)
{
  TXmlNode node;
  node.Name = name;
  node.Text = text;
  return node;
}

TXmlNode& AddChild(TXmlNode& parent, const QString& name, const QString& text)
{
  parent.Children.push_back(XmlElement(name, text));
  return parent.Children.back();
}

const TXmlNode* FindChild(const TXmlNode& parent, const QString& name)
{
  for (const TXmlNode& child : parent.Children)
    if (child.Name == name)
      return &child;
  return nullptr;
}

QString ChildText(const TXmlNode& parent, const QString& name, const QString& fallback)
{
  const TXmlNode* child = FindChild(parent, name);
  return child ? child->Text.trimmed() : fallback;
}

QString AttributeValue(const TXmlNode& node, const QString& name)
{
  for (const auto& [key, value] : node.Attributes)
    if (key == name)
      return value;
  return QString();
}

bool IsXmlText(const QString& text)
{
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
      return false;
    if (c == 0xFFFE || c == 0xFFFF)
      return false;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
        return false;
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return false;
    }
  }
  return true;
}
