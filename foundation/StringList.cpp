/*
 * Keeps texts and their attached values together as pairs in one vector, so inserting, moving or
 * deleting an entry carries its object along. Methods that take an index check it before they
 * touch the vector. The case setting affects look-ups and leaves the stored texts alone.
 */
#include "foundation/StringList.h"

#include <stdexcept>

namespace {

// An index out of range is a bug of the caller.
void CheckIndex(int index, int limit)
{
  // The assertion stops debug builds; where it is compiled out, the exception below still reports
  // the index.
  Q_ASSERT(index >= 0 && index < limit);
  if (index < 0 || index >= limit)
    throw std::out_of_range("TStringList index out of range");
}

}  // namespace

TStringList::TStringList(const QStringList& texts)
{
  for (const QString& s : texts)
    Add(s);
}

const QString& TStringList::Strings(int index) const
{
  CheckIndex(index, Count());
  return FItems[index].Text;
}

void TStringList::SetString(int index, const QString& s)
{
  CheckIndex(index, Count());
  FItems[index].Text = s;
}

const QVariant& TStringList::Objects(int index) const
{
  CheckIndex(index, Count());
  return FItems[index].Object;
}

void TStringList::SetObject(int index, const QVariant& object)
{
  CheckIndex(index, Count());
  FItems[index].Object = object;
}

int TStringList::IndexOf(const QString& s) const
{
  const Qt::CaseSensitivity cs = FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].Text.compare(s, cs) == 0)
      return i;
  return -1;
}

int TStringList::Add(const QString& s, const QVariant& object)
{
  FItems.append({s, object});
  return Count() - 1;
}

void TStringList::Insert(int index, const QString& s, const QVariant& object)
{
  // The limit is one higher than elsewhere because inserting at Count() appends.
  CheckIndex(index, Count() + 1);
  FItems.insert(index, {s, object});
}

void TStringList::Delete(int index)
{
  CheckIndex(index, Count());
  FItems.removeAt(index);
}

void TStringList::Move(int from, int to)
{
  // Both indexes must name existing entries. Move(0, 2) on A, B, C gives B, C, A.
  CheckIndex(from, Count());
  CheckIndex(to, Count());
  FItems.move(from, to);
}

void TStringList::Clear()
{
  FItems.clear();
}

QStringList TStringList::Texts() const
{
  QStringList texts;
  texts.reserve(Count());
  for (const TItem& item : FItems)
    texts.append(item.Text);
  return texts;
}

bool TStringList::operator==(const TStringList& other) const
{
  // Texts are compared exactly here, whatever the case setting, and the setting itself must match
  // too.
  return FItems == other.FItems && FCaseSensitive == other.FCaseSensitive;
}
