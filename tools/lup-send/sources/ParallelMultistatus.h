// A multistatus answer read on several threads as it arrives: MultistatusCutter cuts it into runs
// of responses, worker threads parse each run with a MultistatusReader of its own and prepare each
// resource (reading a card is the costly part), and the handler is given what they prepared on the
// calling thread, in the answer's order. Servers send a large query's answer at once, once they
// have built it; parsed on one thread, its XML alone takes longer than the transfer. What cannot
// be cut, and the last run, are read on the calling thread as a stream. The answer's own sync-token
// is not reported: this reads the answers of queries.
#pragma once

#include "MultistatusCutter.h"
#include "MultistatusReader.h"

#include <any>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lup::send::dav {

class ParallelMultistatus {
public:
    using Prepare = std::function<std::any(Resource&&)>; // called on any thread
    using Handler = std::function<void(std::any&&)>;      // called on this one, in order

    // At most 4 workers, one CPU left to the caller; none on a single CPU (all is read here).
    static int defaultWorkers();

    ParallelMultistatus(Prepare prepare, Handler handler, int workers = defaultWorkers(),
                        qsizetype pieceBytes = 64 << 10);
    ~ParallelMultistatus();
    ParallelMultistatus(const ParallelMultistatus&) = delete;
    ParallelMultistatus& operator=(const ParallelMultistatus&) = delete;

    // Throws what MultistatusReader throws, for the first faulty part in the answer's order, and
    // what the handler throws; the handler has then been given everything before that part.
    void feed(QByteArrayView data);
    void finish();

private:
    struct Piece {
        QByteArray head, body, closing;
        std::vector<std::any> prepared;
        std::exception_ptr failure;
        bool done = false;
    };

    void dispatch(QByteArray body);
    // Hands over the pieces at the front that are parsed (all of them, waiting, when all is set).
    void deliver(bool all);
    void deliverFront(std::unique_lock<std::mutex>& lock);
    void readHere(); // the rest of the answer on this thread
    void work();

    Prepare prepare_;
    Handler handler_;
    int workers_;
    MultistatusCutter cutter_;
    std::optional<MultistatusReader> here_;
    std::mutex mutex_;
    std::condition_variable queued_, parsed_;
    std::deque<std::shared_ptr<Piece>> waiting_; // for a worker
    std::deque<std::shared_ptr<Piece>> order_;   // dispatched and not yet handed over
    bool stopping_ = false;
    std::vector<std::thread> threads_; // started with the first piece
};

} // namespace lup::send::dav
