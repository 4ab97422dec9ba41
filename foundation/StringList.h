#pragma once
// An ordered list of texts, each with an optional object: a tag number, a
// shared pointer or any other value a QVariant holds (a combo box keeps the
// same pair as item text and item data). Look-ups compare without regard
// to case unless CaseSensitive is set. The list is not sorted. Indexes out
// of range are a programming error: asserted, and std::out_of_range. One thread at a time.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TStringList {
public:
  TStringList() = default;
  explicit TStringList(const QStringList& texts);
  virtual ~TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.isEmpty(); }
  const QString& Strings(int index) const;
  void SetString(int index, const QString& s);
  const QVariant& Objects(int index) const;
  void SetObject(int index, const QVariant& object);

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value) { FCaseSensitive = value; }
  // Index of the first entry equal to s by the list's comparison; -1 when none.
  int IndexOf(const QString& s) const;
  bool Contains(const QString& s) const { return IndexOf(s) >= 0; }

  int Add(const QString& s, const QVariant& object = QVariant());
  void Insert(int index, const QString& s, const QVariant& object = QVariant());
  void Delete(int index);
  void Move(int from, int to);
  void Clear();

  QStringList Texts() const;
  bool operator==(const TStringList& other) const;

private:
  struct TItem {
    QString Text;
    QVariant Object;
    bool operator==(const TItem&) const = default;
  };
  QVector<TItem> FItems;
  bool FCaseSensitive = false;
};
