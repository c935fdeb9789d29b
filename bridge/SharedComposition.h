// A Coalescer in memory shared with the processes forked from its maker,
// with the turns they take on it. Forked workers that make frames of one
// coalesced clip take frames in order, so each worker composes its image
// onto the canvas the one before left: every image is composed once, not
// once in every worker. A worker announces the frame it wants, decodes its
// image beside the others, and waits for its turn only while a frame
// between the held canvas and its own is announced.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <memory>

#include "bridge/Coalescer.h"

class SharedComposition {
 public:
  // For canvases of up to `pixels` pixels. Memory is reserved, not taken:
  // pages are used once a canvas is composed. !ok() when the system
  // refuses it.
  explicit SharedComposition(size_t pixels);
  ~SharedComposition();
  SharedComposition(const SharedComposition&) = delete;
  SharedComposition& operator=(const SharedComposition&) = delete;

  bool ok() const { return shared_ != nullptr; }

  // Holds the composition, as a lock; one whose holder died is found reset.
  class Hold {
   public:
    explicit Hold(SharedComposition& composition);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    Coalescer& coalescer() { return *composition_.coalescer_; }
    // Frame n is wanted, and its maker will come for it soon.
    void Announce(int n);
    void Withdraw(int n);
    // Lets go while another process has announced a frame after the held
    // canvas and before n, and has not made it yet; for a few seconds at
    // most, in case it never comes.
    void AwaitTurn(int n);

   private:
    void Lock();
    SharedComposition& composition_;
  };

 private:
  struct Shared;
  Shared* shared_ = nullptr;
  size_t bytes_ = 0;
  std::unique_ptr<Coalescer> coalescer_;
};
