#pragma once
// The pictures of the editor's pages, drawn once: the five tag images of
// the subdirectory tree (a folder; marked excluded, partly excluded,
// included, partly included). GUI thread only.

#include <QIcon>

QIcon TagIcon(int image);
