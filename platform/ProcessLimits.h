#pragma once
// Limits of the process that a program sets once at its start.

// Raises the soft limit of open files to the hard one. A run keeps batches
// of files open until they are durable, and a desktop's default soft limit
// (often 1024) is below what two batches in flight hold; the hard limit is
// what the system grants. Nothing changes where the limit cannot be raised.
void RaiseOpenFileLimit();
// The soft limit of open files now; 0 where there is none or it cannot be
// read.
long OpenFileLimit();
