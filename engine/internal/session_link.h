#pragma once
#include "engine/internal/engine_only.h"
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/internal/job_failure.h"
#include "engine/message_queue.h"
#include "engine/job_url.h"

namespace qb {

class CTimedSocket;
class file;

// Body bytes that are not the connection's own, such as a transfer-coded body undone: what the
// receive loop reads in place of the connection.
class BodySource {
public:
    // As CTimedSocket::ReadAvailable: >0 bytes, 0 at the body's end, -1 on failure.
    virtual int64_t ReadAvailable(void* dest, size_t max) = 0;
    // As CTimedSocket::DataPending and DataWaiting: bytes to be had without a wait.
    virtual bool DataPending() const = 0;
    virtual bool DataWaiting() = 0;

protected:
    ~BodySource() = default;
};

// What a protocol session needs of the piece worker that runs it: the job, the worker's stop and
// status, the piece's bounds and the block receive loop, and where the results of an attempt go.
// Only the worker's own thread calls it.
class SessionLink {
public:
    virtual file& Job() const = 0;
    virtual bool IsProbe() const = 0;
    // Where this worker's connections go: the job's URL, or a mirror of it (OnMirror) whose
    // answers are held to the job's length rather than to its server's validators, and which is
    // sent none of the job's credentials.
    virtual const JobUrl& Url() const = 0;
    virtual bool OnMirror() const = 0;
    // This worker's source serves something else than the job's file: the job stops using it.
    virtual void DropSource(const std::string& why) = 0;
    // Set when the worker is told to stop: its waits are ending, and nothing more may start.
    virtual const std::atomic<bool>& StopFlag() const = 0;
    // What the list shows: the Status line, and the figures this attempt learnt.
    virtual void PostStatus(const std::string& text) = 0;
    virtual void PostFigures(msg::JobFigures figures) = 0;
    // Why the current attempt failed, for the job's status if the run ends unfinished; its kind
    // also decides whether the piece asks again.
    virtual void SetError(const JobFailure& failure) = 0;

    // The piece: the next block to fetch, and both it and the last (inclusive) read together for
    // one consistent pair (a split may lower the last at any moment).
    virtual uint64_t CurrentBlock() const = 0;
    virtual std::pair<uint64_t, uint64_t> PieceBounds() = 0;
    // Receives the piece's blocks from `body` into the file and times them for the splits: 0 when
    // the piece is in the file (or taken by another worker), -1 when the attempt failed.
    // With `decoded`, the blocks are read from it instead (it reads `body` itself). A body of
    // `bodyBytes` (read from either) that ends before the piece does gives kBodyEnded: its whole
    // blocks are in the file, and the bytes of a block it carries only in part are read and dropped.
    static constexpr uint64_t kWholePiece = UINT64_MAX;
    static constexpr int kBodyEnded = 2;
    virtual int ReceivePiece(CTimedSocket& body, BodySource* decoded = nullptr, uint64_t bodyBytes = kWholePiece) = 0;
    // The last ReceivePiece's body turned out to be no part of the file (a coding bomb): the
    // blocks it wrote go out of the map again.
    virtual void TakeBackBlocks() = 0;
    // Body bytes the last ReceivePiece read from its connection.
    virtual uint64_t BodyBytesRead() const = 0;
    // A faster copy of the same blocks wrote the rest of this piece.
    virtual bool Overtaken() const = 0;
    // The server answered a range with the whole file, which this worker is to read from its
    // first byte, writing every block no other worker has: true when it is the job's one reader
    // of that body from now on (it may be already), false when another worker is.
    virtual bool TakeWholeBody() = 0;
    // The worker's receive buffer; nullptr when it cannot be had.
    virtual std::vector<char>* Buffer() = 0;

    // The pause (ms) a busy server asked for before the next attempt; -1 for none.
    virtual void SetRetryPause(int64_t ms) = 0;
    // What the probe learnt: the size (-1 for a chunked body), and the file's identity (the
    // Last-Modified line as received, line end included, and the ETag value).
    virtual void SetProbeSize(int64_t size) = 0;
    virtual void SetProbeIdentity(const std::string& fileTime, const std::string& etag) = 0;

protected:
    ~SessionLink() = default;
};

}  // namespace qb
