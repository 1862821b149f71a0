// hlist.h: an intrusive circular doubly linked list node; an empty list or an unlinked node points
// to itself both ways.
// Threads: none of its own; the list's owner serialises it.
#pragma once

namespace nskyz {
namespace av {

struct HList {
  HList* prev = this;
  HList* next = this;

  bool empty() const { return next == this; }
  // As the head: links node first.
  void addHead(HList* node) { Link(node, this, next); }
  // As the head: links node last.
  void addList(HList* node) { Link(node, prev, this); }
  // As the head: unlinks and returns the first node, or null when empty.
  HList* removeHead() {
    if (empty()) return nullptr;
    HList* first = next;
    first->removeList();
    return first;
  }
  // As a node: unlinks itself.
  void removeList() {
    prev->next = next;
    next->prev = prev;
    prev = next = this;
  }

 private:
  static void Link(HList* node, HList* before, HList* after) {
    node->prev = before;
    node->next = after;
    before->next = node;
    after->prev = node;
  }
};

}  // namespace av
}  // namespace nskyz
