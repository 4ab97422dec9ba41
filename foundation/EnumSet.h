#pragma once
// A set of the members of an enumeration whose ordinals are below 32, kept
// as a bit mask (bit n for ordinal n), which is also its stored form.

#include <QtGlobal>
#include <initializer_list>

template <typename E>
class TEnumSet {
public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> members)
  {
    for (E e : members)
      Include(e);
  }
  static constexpr TEnumSet FromMask(quint32 mask)
  {
    TEnumSet s;
    s.FMask = mask;
    return s;
  }

  constexpr bool Contains(E e) const { return (FMask & Bit(e)) != 0; }
  constexpr void Include(E e) { FMask |= Bit(e); }
  constexpr void Exclude(E e) { FMask &= ~Bit(e); }
  constexpr bool IsEmpty() const { return FMask == 0; }
  constexpr quint32 Mask() const { return FMask; }
  constexpr bool operator==(const TEnumSet&) const = default;

private:
  static constexpr quint32 Bit(E e) { return quint32(1) << static_cast<int>(e); }
  quint32 FMask = 0;
};
