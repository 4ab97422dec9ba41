// The compiled selection runs for every file of every run: it must not
// allocate. This file counts the heap allocations of one thread by taking
// over malloc for the whole test program (the calls go on to glibc's own).
// Builds with a sanitizer own malloc themselves: there the test is left out.

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if !defined(__SANITIZE_ADDRESS__) && !__has_feature(address_sanitizer)

#include "backup/FileSelection.h"
#include "backup/TaskEnums.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
pthread_t gCountedThread;

void Count()
{
  if (gCounting.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), gCountedThread))
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {
void* malloc(size_t size)
{
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
  Count();
  return __libc_realloc(p, size);
}
}

namespace {

// Allocations made by this thread while f runs.
template <typename F>
long AllocationsDuring(F f)
{
  gCountedThread = pthread_self();
  gAllocations = 0;
  gCounting = true;
  f();
  gCounting = false;
  return gAllocations;
}

std::vector<TFileInfo> SampleFiles()
{
  const char* names[] = {"report.txt", "README", "photo_001.JPG", "Übersicht.odt", "archive.tar.gz",
                         ".bashrc", "trailing.", "notes.md", "a.TXT", "Makefile"};
  std::vector<TFileInfo> files;
  for (int i = 0; i < 1000; ++i) {
    TFileInfo info;
    info.Name = QString::fromUtf8(names[i % 10]) + QString::number(i % 7);
    info.DateTime = 46000 + i % 100;
    info.CreationTime = 45900 + i % 50;
    info.Size = i * 1000;
    info.Attr = quint32(i) & 0x27;
    files.push_back(info);
  }
  return files;
}

TEST(SelectionAllocationTest, CompiledSelectionAllocatesNothingPerFile)
{
  const std::vector<TFileInfo> files = SampleFiles();
  TSelectionContext context;
  context.Heute = 46086;
  context.LastBackupTime = 46050;

  TExtensionList masks;
  masks.InclMode = TIncludeMode::buExclude;
  for (const char* t : {"TMP", "BAK", "<ohne>", "O", "GZ1"})
    masks.Exclude.Add(QString::fromUtf8(t));
  masks.FFilter.SetFilter(QStringLiteral("*.txt*|photo_*|!*.md*|*."));
  masks.FFilter.SetMode(TFilterMode::fmInclude);
  masks.Attributes = AttributesFromInt(16 * 2);
  masks.SizeLimits = TSizeLimits{TSizeMode::szBetween, 10, 900000};
  masks.TmPeriod.Mode = TTimeMode::tmLastDays;
  masks.TmPeriod.TmRef = TTimeRef::trBoth;
  masks.TmPeriod.Days = 60;

  TExtensionList expression;
  expression.InclMode = TIncludeMode::buInclude;
  for (const char* t : {"TXT1", "JPG2", "ODT3", "MD4"})
    expression.Include.Add(QString::fromUtf8(t));
  expression.FFilter.SetRegular(true);
  expression.FFilter.SetFilter(QStringLiteral("^(?!.*\\.bak)(photo|.*\\.md)"));
  expression.FFilter.SetMode(TFilterMode::fmExclude);
  expression.TmPeriod.Mode = TTimeMode::tmUpdate;

  for (const TExtensionList* entry : {&masks, &expression}) {
    const TFileSelection selection(*entry, context);
    int selected = 0;
    // The first pass makes the matcher's per-thread data, which PCRE2 grows
    // to the largest backtracking a pattern needs; later files reuse it.
    for (const TFileInfo& info : files)
      selection.Selects(info);
    const long allocations = AllocationsDuring([&] {
      for (const TFileInfo& info : files)
        selected += selection.Selects(info) ? 1 : 0;
    });
    EXPECT_EQ(allocations, 0) << (entry == &masks ? "masks" : "expression");
    EXPECT_GT(selected, 0) << (entry == &masks ? "masks" : "expression");
    EXPECT_LT(selected, int(files.size()));
  }
}

TEST(SelectionAllocationTest, CounterSeesAllocations)
{
  QString text;
  EXPECT_GT(AllocationsDuring([&] { text = QString::number(123456789); }), 0);
}

}  // namespace

#endif
