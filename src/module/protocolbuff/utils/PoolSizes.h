#pragma once

#include <cstddef>

// How many workers the actor system runs, how many client actors share the decoded batches and
// how many batches the inbound queue lets out at once, from the cores this process may run on.
// Chosen by measurement of the realistic 500-share stream on a 7-core share of the build
// machine: the client actors do three quarters of the pipeline's work, so with two of them the
// pipeline dropped books from 400 k frames/s; four of them with 32 batches of 256 out took
// 800 k/s with none dropped, while 16 out still dropped at 800 k/s (a batch's credit is out from
// the socket read until its last message is handed on, so what can be out bounds the rate).
// More workers than cores less two (the link's reader and the UI thread keep theirs) only
// added contention.
namespace PoolSizes {

// The cores of this process's affinity mask (at least 1).
std::size_t usableCores();
// Actor system workers: the usable cores less two, from 2 to 8.
std::size_t actorThreads();
// Client actors: a worker less than the actor system has, at least 2.
std::size_t clientActors();
// Batches out of the inbound queue at once: eight per client actor.
std::size_t batchesInFlight();

}  // namespace PoolSizes
