#pragma once
// TResult: the outcome of an operation whose failure is expected (a drive
// that is not ready, a share that refuses the login): its value, or the
// message that says why not. An empty message means the user cancelled or
// the caller already said why. Faults nobody expects (a broken invariant, a
// misuse) stay exceptions; reading the value of a failure is one of them.

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

template <typename T>
class [[nodiscard]] TResult {
public:
  TResult(T value) : FValue(std::move(value)) {}
  static TResult Failed(QString message)
  {
    TResult r;
    r.FError = std::move(message);
    return r;
  }

  bool Ok() const { return FValue.has_value(); }
  explicit operator bool() const { return Ok(); }
  const T& Value() const
  {
    if (!FValue)
      throw std::logic_error("TResult: the value of a failure was read");
    return *FValue;
  }
  const QString& Error() const { return FError; }

private:
  TResult() = default;
  std::optional<T> FValue;
  QString FError;
};

// The outcome of an operation that has no value to give.
template <>
class [[nodiscard]] TResult<void> {
public:
  TResult() = default;  // success
  static TResult Failed(QString message)
  {
    TResult r;
    r.FOk = false;
    r.FError = std::move(message);
    return r;
  }

  bool Ok() const { return FOk; }
  explicit operator bool() const { return FOk; }
  const QString& Error() const { return FError; }

private:
  bool FOk = true;
  QString FError;
};
