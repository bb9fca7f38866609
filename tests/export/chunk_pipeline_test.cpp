// The pipeline that formats chunks on several threads: the texts come out
// in chunk order whatever order the workers finish in, every chunk once, and
// a failure on a worker or in emit reaches the caller; a stream given up
// halfway stops its workers.

#include "export/chunk_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvilex {
namespace {

TEST(ChunkPipelineTest, TextsComeOutInChunkOrder) {
  for (unsigned workers : {1u, 2u, 4u}) {
    for (std::size_t chunks : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{50}}) {
      std::vector<std::size_t> slotChunk(ChunkPipeline::Slots(workers));
      std::string out;
      ChunkPipeline pipeline;
      pipeline.Gather = [&](std::size_t chunk, std::size_t slot) { slotChunk[slot] = chunk; };
      pipeline.Format = [&](unsigned worker, std::size_t slot, std::string& text) {
        ASSERT_LT(worker, workers);
        // Uneven work, so that later chunks often finish first.
        std::this_thread::sleep_for(std::chrono::microseconds((slotChunk[slot] * 7919) % 500));
        text += "<" + std::to_string(slotChunk[slot]) + ">";
      };
      pipeline.Emit = [&](const std::string& text) { out += text; };
      pipeline.Run(chunks, workers);
      std::string expected;
      for (std::size_t c = 0; c < chunks; ++c) expected += "<" + std::to_string(c) + ">";
      EXPECT_EQ(out, expected) << workers << " workers, " << chunks << " chunks";
    }
  }
}

TEST(ChunkPipelineTest, AFailureOnAWorkerReachesTheCaller) {
  std::size_t emitted = 0;
  ChunkPipeline pipeline;
  pipeline.Gather = [](std::size_t, std::size_t) {};
  std::vector<std::size_t> slotChunk(ChunkPipeline::Slots(3));
  pipeline.Gather = [&](std::size_t chunk, std::size_t slot) { slotChunk[slot] = chunk; };
  pipeline.Format = [&](unsigned, std::size_t slot, std::string& text) {
    if (slotChunk[slot] == 10) throw std::runtime_error("chunk 10");
    text = "x";
  };
  pipeline.Emit = [&](const std::string&) { ++emitted; };
  EXPECT_THROW(pipeline.Run(100, 3), std::runtime_error);
  EXPECT_LE(emitted, 10u);  // never the chunk that failed, nor one after it
}

// Uneven work, so that later chunks often finish first.
void UnevenPause(std::size_t chunk) {
  std::this_thread::sleep_for(std::chrono::microseconds((chunk * 7919) % 300));
}

TEST(ChunkStreamTest, ChunksPushedOneByOneComeOutInOrder) {
  struct Case {
    unsigned workers;
    std::size_t threadedFrom;
    std::size_t chunks;
  };
  for (const Case& c : {Case{0, 0, 30}, Case{1, 0, 30}, Case{4, 0, 0}, Case{4, 0, 1},
                        Case{4, 0, 60}, Case{3, 7, 60}, Case{4, 100, 20}}) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::size_t> slotChunk(ChunkStream::Slots(c.workers));
    std::vector<char> onCaller(c.chunks, 0);
    std::string out;
    {
      ChunkStream stream(
          c.workers,
          [&](unsigned worker, std::size_t slot, std::string& text) {
            EXPECT_LT(worker, std::max(1u, c.workers));
            const std::size_t chunk = slotChunk[slot];
            onCaller[chunk] = std::this_thread::get_id() == caller;
            UnevenPause(chunk);
            text += "<" + std::to_string(chunk) + ">";
          },
          [&](const std::string& text) { out += text; }, c.threadedFrom);
      for (std::size_t chunk = 0; chunk < c.chunks; ++chunk) {
        slotChunk[stream.NextSlot()] = chunk;
        stream.Submit();
      }
      stream.Finish();
    }
    std::string expected;
    for (std::size_t k = 0; k < c.chunks; ++k) expected += "<" + std::to_string(k) + ">";
    const std::string name = std::to_string(c.workers) + " workers from chunk " +
                             std::to_string(c.threadedFrom) + ", " + std::to_string(c.chunks);
    EXPECT_EQ(out, expected) << name;
    // The chunks before threadedFrom, and all without workers, are
    // formatted here; the rest on the workers.
    for (std::size_t k = 0; k < c.chunks; ++k) {
      EXPECT_EQ(onCaller[k] != 0, c.workers == 0 || k < c.threadedFrom) << name << " chunk " << k;
    }
  }
}

TEST(ChunkStreamTest, FailuresReachTheCallerAndStopTheWorkers) {
  // Where it fails: a format on a worker, a format on the calling thread
  // (before the workers start), the emit of a chunk.
  struct Case {
    const char* where;
    std::size_t formatFails;
    std::size_t emitFails;
  };
  for (const Case& c :
       {Case{"worker", 40, SIZE_MAX}, Case{"caller", 3, SIZE_MAX}, Case{"emit", SIZE_MAX, 30}}) {
    std::vector<std::size_t> slotChunk(ChunkStream::Slots(4));
    std::size_t emitted = 0;
    std::size_t submitted = 0;
    ChunkStream stream(
        4,
        [&](unsigned, std::size_t slot, std::string& text) {
          UnevenPause(slotChunk[slot]);
          if (slotChunk[slot] == c.formatFails) throw std::runtime_error(c.where);
          text = std::to_string(slotChunk[slot]);
        },
        [&](const std::string& text) {
          if (emitted == c.emitFails) throw std::runtime_error(c.where);
          EXPECT_EQ(text, std::to_string(emitted)) << c.where;
          ++emitted;
        },
        10);
    try {
      for (; submitted < 1000; ++submitted) {
        slotChunk[stream.NextSlot()] = submitted;
        stream.Submit();
      }
      stream.Finish();
      ADD_FAILURE() << c.where << ": no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.where);
    }
    // Never the chunk that failed, nor one after it; soon after the failure.
    EXPECT_LT(emitted, std::min(c.formatFails, c.emitFails) + 1) << c.where;
    EXPECT_LT(submitted, std::min(c.formatFails, c.emitFails) + 1 + 8) << c.where;
  }
}

TEST(ChunkStreamTest, AStreamGivenUpHalfwayStopsWithoutEmitting) {
  std::size_t emitted = 0;
  std::vector<std::size_t> slotChunk(ChunkStream::Slots(4));
  {
    ChunkStream stream(
        4,
        [&](unsigned, std::size_t slot, std::string& text) {
          UnevenPause(slotChunk[slot]);
          text = "x";
        },
        [&](const std::string&) { ++emitted; });
    for (std::size_t chunk = 0; chunk < 20; ++chunk) {
      slotChunk[stream.NextSlot()] = chunk;
      stream.Submit();
    }
  }  // no Finish: the workers stop, and what they held is not emitted
  EXPECT_EQ(emitted, 20u - ChunkStream::Slots(4));
}

}  // namespace
}  // namespace orvilex
