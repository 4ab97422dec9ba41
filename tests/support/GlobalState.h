#pragma once
// Program-wide state that a test changes and hands back as it found it: a
// variable, or the default locale. Environment variables: see EnvVar.h.

#include <QLocale>

#include <utility>

// Keeps the value of a variable and puts it back when the object goes; the
// second form sets the variable to value meanwhile.
template <typename T>
class TSavedValue {
public:
  explicit TSavedValue(T& variable) : FVariable(variable), FOld(variable) {}
  TSavedValue(T& variable, T value) : TSavedValue(variable) { FVariable = std::move(value); }
  ~TSavedValue() { FVariable = std::move(FOld); }
  TSavedValue(const TSavedValue&) = delete;
  TSavedValue& operator=(const TSavedValue&) = delete;

private:
  T& FVariable;
  T FOld;
};

// The default locale for the life of the object (US English unless another
// is named: the texts the tests expect are English), then the previous one.
class TDefaultLocale {
public:
  explicit TDefaultLocale(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
  {
    QLocale::setDefault(locale);
  }
  ~TDefaultLocale() { QLocale::setDefault(FOld); }
  TDefaultLocale(const TDefaultLocale&) = delete;
  TDefaultLocale& operator=(const TDefaultLocale&) = delete;

private:
  QLocale FOld;  // the default when the object was made
};
