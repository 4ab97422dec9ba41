#pragma once
// The folders a watch holds, by the number of their watch: each knows its
// parent and its name, so a folder renamed within the tree is one change
// here and every path below it follows. A folder renamed away is detached
// (its path unknown) until it shows up again or is dropped.
//
// Names are bytes, as the kernel gives them. Plain data; one thread.

#include <QByteArray>

#include <string>
#include <unordered_map>
#include <vector>

class TWatchTree {
public:
  void Clear();
  // The watched folder itself: its watch and its absolute path (no "/" at the end).
  void SetRoot(int watch, const QByteArray& path);
  int Root() const { return FRoot; }
  int Count() const { return int(FNodes.size()); }

  bool Has(int watch) const { return FNodes.count(watch) != 0; }
  // Attached to the root (not detached, not below a detached folder).
  bool Attached(int watch) const;
  // A new folder below parent; nothing when watch is known already.
  void Add(int watch, int parent, const QByteArray& name);
  // The watch of parent's folder of that name; -1 when there is none.
  int Child(int parent, const QByteArray& name) const;
  // Puts a folder under another parent or name (a rename).
  void Move(int watch, int parent, const QByteArray& name);
  // Detaches a folder (renamed away): it and everything below it keep
  // their watches but have no path.
  void Detach(int watch);
  // Forgets a folder; its children become detached.
  void Remove(int watch);
  // The folder and every folder below it, the folder first.
  std::vector<int> Subtree(int watch) const;

  // The absolute path; empty when the folder is not attached.
  QByteArray Path(int watch) const;
  // The path below the root with a trailing "/" ("" for the root itself).
  QByteArray RelPath(int watch) const;

private:
  struct TNode {
    int Parent = -1;
    std::string Name;
    std::vector<int> Children;
  };
  void Unlink(int watch, TNode& node);
  // The names from the root down to watch; false when it is not attached.
  bool Chain(int watch, std::vector<const std::string*>& names) const;

  std::unordered_map<int, TNode> FNodes;
  int FRoot = -1;
  QByteArray FRootPath;
};
