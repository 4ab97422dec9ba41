#pragma once
// What the login manager announces on the system bus (or the tests' power
// bus, SetPowerBusForTesting): a shutdown or restart begins
// (PrepareForShutdown; logind 254 and later also send its kind with
// PrepareForShutdownWithMetadata), the system goes to sleep or has woken
// (PrepareForSleep). logind waits for the delay inhibitors taken before the
// announcement, at most its InhibitDelayMaxSec; an inhibitor asked for once
// the shutdown runs is refused.
//
// The signals arrive in the thread that made the object (the GUI thread).

#include <QObject>
#include <QString>
#include <QVariantMap>

enum class TShutdownKind { Unknown, PowerOff, Reboot };

// The kind that logind's metadata "type" names ("reboot", "power-off" ...).
TShutdownKind ShutdownKindOf(const QString& type);

class TLogindSignals : public QObject {
  Q_OBJECT
public:
  explicit TLogindSignals(QObject* parent = nullptr);
  ~TLogindSignals() override;

  // False when the bus cannot be reached: nothing will be announced.
  bool Listening() const { return FListening; }

signals:
  // A shutdown begins; kind Unknown from a logind that does not say, or
  // before the announcement with the kind.
  void ShutdownStarting(TShutdownKind kind);
  void SleepStarting();
  void Resumed();

private slots:
  void PrepareForShutdown(bool start);
  void PrepareForShutdownWithMetadata(bool start, const QVariantMap& metadata);
  void PrepareForSleep(bool start);

private:
  QString FConnectionName;  // a connection of our own to the tests' bus
  bool FListening = false;
};
