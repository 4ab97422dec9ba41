/*
 * Keeps a tree of folders in a map from watch number to node, linked both ways: a node names its
 * parent, and the parent lists its children. Paths are not stored but built by Chain, which climbs
 * from a folder to the root, so a rename touches one node. A Parent of -1 on a node other than the
 * root marks it as detached, and whatever hangs below it loses its path too. Add, Move, Detach and
 * Remove keep both directions of the links in step.
 */
#include "programs/sentrel/WatchTree.h"

#include <algorithm>

void TWatchTree::Clear()
{
  FNodes.clear();
  FRoot = -1;
  FRootPath.clear();
}

void TWatchTree::SetRoot(int watch, const QByteArray& path)
{
  Clear();
  FRoot = watch;
  FRootPath = path;
  // The root's Parent stays -1 as well; Chain recognises it by its number before it looks at
  // Parent.
  FNodes[watch];
}

bool TWatchTree::Attached(int watch) const
{
  std::vector<const std::string*> names;
  return Chain(watch, names);
}

// With an unknown parent the node is still made, but Chain finds no way up and reports it as not
// attached.
void TWatchTree::Add(int watch, int parent, const QByteArray& name)
{
  if (Has(watch))
    return;
  TNode& node = FNodes[watch];
  node.Parent = parent;
  node.Name = name.toStdString();
  const auto p = FNodes.find(parent);
  if (p != FNodes.end())
    p->second.Children.push_back(watch);
}

int TWatchTree::Child(int parent, const QByteArray& name) const
{
  const auto p = FNodes.find(parent);
  if (p == FNodes.end())
    return -1;
  const std::string wanted = name.toStdString();
  for (int child : p->second.Children) {
    const auto c = FNodes.find(child);
    if (c != FNodes.end() && c->second.Name == wanted)
      return child;
  }
  return -1;
}

// Cuts the link in both directions but leaves the node's own Children alone, so the branch below
// stays together and can be put back by Move.
void TWatchTree::Unlink(int watch, TNode& node)
{
  const auto p = FNodes.find(node.Parent);
  if (p != FNodes.end()) {
    std::vector<int>& siblings = p->second.Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), watch), siblings.end());
  }
  node.Parent = -1;
}

void TWatchTree::Move(int watch, int parent, const QByteArray& name)
{
  const auto n = FNodes.find(watch);
  if (n == FNodes.end() || watch == FRoot)
    return;
  // Must come before the new link; otherwise the old parent would go on listing the folder and
  // Subtree would return it there as well.
  Unlink(watch, n->second);
  n->second.Parent = parent;
  n->second.Name = name.toStdString();
  const auto p = FNodes.find(parent);
  if (p != FNodes.end())
    p->second.Children.push_back(watch);
}

void TWatchTree::Detach(int watch)
{
  const auto n = FNodes.find(watch);
  if (n != FNodes.end() && watch != FRoot)
    Unlink(watch, n->second);
}

// The children keep their nodes. To drop a whole branch, take Subtree first, since the links to
// the children are lost here.
void TWatchTree::Remove(int watch)
{
  const auto n = FNodes.find(watch);
  if (n == FNodes.end())
    return;
  Unlink(watch, n->second);
  for (int child : n->second.Children) {
    const auto c = FNodes.find(child);
    if (c != FNodes.end())
      c->second.Parent = -1;
  }
  FNodes.erase(n);
  if (watch == FRoot)
    FRoot = -1;
}

std::vector<int> TWatchTree::Subtree(int watch) const
{
  std::vector<int> out;
  if (!Has(watch))
    return out;
  out.push_back(watch);
  // The result doubles as the work queue, giving parents before their children. The loop uses an
  // index because insert may reallocate the vector.
  for (size_t i = 0; i < out.size(); ++i) {
    const auto n = FNodes.find(out[i]);
    if (n != FNodes.end())
      out.insert(out.end(), n->second.Children.begin(), n->second.Children.end());
  }
  return out;
}

// Collects names from the folder upwards, then reverses them. The pointers refer to names inside
// the nodes, so they must be used before the tree changes.
bool TWatchTree::Chain(int watch, std::vector<const std::string*>& names) const
{
  names.clear();
  int at = watch;
  // A cycle cannot arise from renames the kernel allowed; the bound only
  // keeps a damaged tree from hanging the watch.
  for (size_t steps = 0; steps <= FNodes.size(); ++steps) {
    // The test for at >= 0 keeps a watch of -1, as Child returns for "none", from matching an
    // FRoot of -1 when there is no root.
    if (at == FRoot && at >= 0) {
      std::reverse(names.begin(), names.end());
      return true;
    }
    const auto n = FNodes.find(at);
    if (n == FNodes.end() || n->second.Parent < 0)
      return false;
    names.push_back(&n->second.Name);
    at = n->second.Parent;
  }
  return false;
}

// With the root at "/data", folder "a" in "sub" gives "/data/sub/a", and RelPath gives "sub/a/".
QByteArray TWatchTree::Path(int watch) const
{
  std::vector<const std::string*> names;
  if (!Chain(watch, names))
    return QByteArray();
  QByteArray path = FRootPath;
  for (const std::string* name : names) {
    path += '/';
    path += QByteArray::fromStdString(*name);
  }
  return path;
}

// Empty for the root and for a detached folder alike; Attached tells them apart.
QByteArray TWatchTree::RelPath(int watch) const
{
  std::vector<const std::string*> names;
  if (!Chain(watch, names))
    return QByteArray();
  QByteArray rel;
  for (const std::string* name : names) {
    rel += QByteArray::fromStdString(*name);
    rel += '/';
  }
  return rel;
}
