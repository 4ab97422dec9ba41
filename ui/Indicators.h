#pragma once
// Small round controls that show one Boolean state by colour: TLamp (a
// plain disc) and TSpotIndicator (a spot in a light ring, grey when the
// control is disabled).

#include "StyleUtils.h"

#include <QWidget>

class TCustomIndicator : public QWidget {
  Q_OBJECT
public:
  explicit TCustomIndicator(QWidget* parent = nullptr);

  TColor ColorOff() const { return FColorOff; }
  void SetColorOff(TColor c);
  TColor ColorOn() const { return FColorOn; }
  void SetColorOn(TColor c);
  bool Indicate() const { return FIndicate; }
  void SetIndicate(bool on);
  // The colour that paints the state now.
  TColor StateColor() const { return FIndicate ? FColorOn : FColorOff; }
  // Repaints counted: a change of the enabled state repaints, setting the
  // same state again does not.
  int RepaintCount() const { return FRepaints; }

signals:
  void clicked();
  void doubleClicked();

protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void Repaint();
  virtual void PaintIndicator(class QPainter& p) { (void)p; }

  TColor FColorOff = clBlack;
  TColor FColorOn = clWhite;
  bool FIndicate = false;

private:
  int FRepaints = 0;
};

class TSpotIndicator : public TCustomIndicator {
  Q_OBJECT
public:
  explicit TSpotIndicator(QWidget* parent = nullptr);
  int Border() const { return FBorder; }
  void SetBorder(int border);
  // The spot's square: (b, b, H - b, H - b) with b = Border + 1.
  QRect SpotRect() const;

protected:
  void PaintIndicator(QPainter& p) override;

private:
  int FBorder = 2;
};

class TLamp : public TCustomIndicator {
  Q_OBJECT
public:
  explicit TLamp(QWidget* parent = nullptr);
  bool LightOn() const { return Indicate(); }
  void SetLightOn(bool on) { SetIndicate(on); }

protected:
  void PaintIndicator(QPainter& p) override;
};
