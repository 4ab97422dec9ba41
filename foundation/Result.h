#pragma once
// TResult: the outcome of an operation whose failure is expected (a drive
// that is not ready, a share that refuses the login, a copy that failed):
// its value, or the message that says why not and, where the suite has one,
// the error number callers branch on. An empty message means the user
// cancelled or the caller already said why. Faults nobody expects (a broken
// invariant, a misuse) stay exceptions; reading the value of a failure is
// one of them.

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

// The number of a failure that was given none.
inline constexpr int ResultNoCode = -1;

template <typename T>
class [[nodiscard]] TResult {
public:
  TResult(T value) : FValue(std::move(value)) {}
  static TResult Failed(QString message) { return Failed(ResultNoCode, std::move(message)); }
  static TResult Failed(int code, QString message)
  {
    TResult r;
    r.FCode = code;
    r.FError = std::move(message);
    return r;
  }

  bool Ok() const { return FValue.has_value(); }
  explicit operator bool() const { return Ok(); }
  const T& Value() const
  {
    Require();
    return *FValue;
  }
  // The value moved out, for values that cannot be copied.
  T Take()
  {
    Require();
    return std::move(*FValue);
  }
  const QString& Error() const { return FError; }
  // 0 for a success.
  int Code() const { return FCode; }

private:
  TResult() = default;
  void Require() const
  {
    if (!FValue)
      throw std::logic_error("TResult: the value of a failure was read");
  }
  std::optional<T> FValue;
  QString FError;
  int FCode = 0;
};

// The outcome of an operation that has no value to give.
template <>
class [[nodiscard]] TResult<void> {
public:
  TResult() = default;  // success
  static TResult Failed(QString message) { return Failed(ResultNoCode, std::move(message)); }
  static TResult Failed(int code, QString message)
  {
    TResult r;
    r.FOk = false;
    r.FCode = code;
    r.FError = std::move(message);
    return r;
  }

  bool Ok() const { return FOk; }
  explicit operator bool() const { return FOk; }
  const QString& Error() const { return FError; }
  // 0 for a success.
  int Code() const { return FCode; }

private:
  bool FOk = true;
  QString FError;
  int FCode = 0;
};
