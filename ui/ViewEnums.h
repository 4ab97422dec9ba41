#pragma once
// Caption kind of the task editor and the stored place of a window.

// Caption kind of the task editor.
enum class TACaptionType { ctNew, ctNewTask, ctBuTask };

// A window's stored place: left and top on a single-monitor and on a
// multi-monitor desktop, client width and height, the difference between
// actual and stored client width, and the pixels per inch of w and h.
struct TFormPos {
  int xprim = 0;
  int xmult = 0;
  int yprim = 0;
  int ymult = 0;
  int w = 0;
  int h = 0;
  int wdiff = 0;
  int dpi = 0;
};
