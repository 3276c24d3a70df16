// A multistatus answer read on several threads (see ParallelMultistatus.h).
#include "ParallelMultistatus.h"

#include <algorithm>

namespace lup::send::dav {

namespace {

// Spreads the parsing of one answer over worker threads while the handler still sees the answer's
// order. feed() cuts pieces and dispatch() puts each into two queues: waiting_, from which work()
// takes it, and order_, from which the calling thread hands over results front first. Once the
// cutter gives up, or at finish(), readHere() switches to a reader on the calling thread. mutex_
// guards both queues, stopping_ and each piece's done; the rest of a queued piece belongs to its
// worker until done is set.
constexpr qsizetype kFeedBytes = 64 << 10; // a piece goes to its reader in parts, as from the network

} // namespace

int ParallelMultistatus::defaultWorkers() {
    // 8 hardware threads give 7, held to 4; 2 give 1; an unknown count is reported as 0 and gives
    // -1, raised to 0.
    return std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, 4);
}

ParallelMultistatus::ParallelMultistatus(Prepare prepare, Handler handler, int workers, qsizetype pieceBytes)
    : prepare_(std::move(prepare)), handler_(std::move(handler)), workers_(workers), cutter_(pieceBytes) {
    if (workers_ <= 0) readHere();
}

ParallelMultistatus::~ParallelMultistatus() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Pieces no worker has started are dropped; one being parsed is finished before its thread
        // can be joined.
        waiting_.clear();
    }
    queued_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void ParallelMultistatus::feed(QByteArrayView data) {
    if (here_) {
        here_->feed(data);
        return;
    }
    std::vector<QByteArray> pieces;
    cutter_.feed(data, pieces);
    for (QByteArray& piece : pieces)
        dispatch(std::move(piece));
    deliver(false);
    if (cutter_.uncut()) readHere();
}

void ParallelMultistatus::finish() {
    if (!here_) readHere();
    here_->finish();
}

void ParallelMultistatus::readHere() {
    // The reader below calls the handler directly, so the pieces still queued have to be handed
    // over first to keep the order.
    deliver(true);
    here_.emplace([this](Resource&& r) { handler_(prepare_(std::move(r))); });
    here_->feed(cutter_.head());
    here_->feed(cutter_.takeRest());
}

void ParallelMultistatus::dispatch(QByteArray body) {
    auto piece = std::make_shared<Piece>();
    piece->head = cutter_.head();
    piece->body = std::move(body);
    piece->closing = cutter_.closing();
    std::unique_lock lock(mutex_);
    // A bounded number of pieces in flight: the answer is read no faster than it is parsed.
    while (order_.size() > size_t(workers_))
        deliverFront(lock);
    if (threads_.empty())
        for (int i = 0; i < workers_; ++i)
            threads_.emplace_back([this] { work(); });
    waiting_.push_back(piece);
    order_.push_back(std::move(piece));
    queued_.notify_one();
}

void ParallelMultistatus::deliver(bool all) {
    std::unique_lock lock(mutex_);
    while (!order_.empty() && (all || order_.front()->done))
        deliverFront(lock);
}

// Waits for the front piece and gives what it holds to the handler, without the lock.
void ParallelMultistatus::deliverFront(std::unique_lock<std::mutex>& lock) {
    const std::shared_ptr<Piece> front = order_.front();
    parsed_.wait(lock, [&] { return front->done; });
    // Popped first, so a piece whose failure is rethrown, or whose handler call throws, is not
    // handed over again.
    order_.pop_front();
    lock.unlock();
    if (front->failure) {
        lock.lock();
        std::rethrow_exception(front->failure);
    }
    for (std::any& prepared : front->prepared)
        handler_(std::move(prepared));
    lock.lock();
}

void ParallelMultistatus::work() {
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            piece = std::move(waiting_.front());
            waiting_.pop_front();
        }
        try {
            // prepare_ runs without the lock, possibly on several workers at once.
            MultistatusReader reader([&](Resource&& r) { piece->prepared.push_back(prepare_(std::move(r))); });
            reader.feed(piece->head);
            const QByteArrayView body(piece->body);
            for (qsizetype at = 0; at < body.size(); at += kFeedBytes)
                reader.feed(body.sliced(at, std::min(kFeedBytes, body.size() - at)));
            reader.feed(piece->closing);
            reader.finish();
        } catch (...) {
            // What was prepared before the error is dropped as well, so nothing of a faulty piece
            // reaches the handler.
            piece->prepared.clear();
            piece->failure = std::current_exception();
        }
        // The bytes are no longer needed, while the piece may still wait in order_ behind a slower
        // one.
        piece->body.clear();
        {
            const std::lock_guard lock(mutex_);
            piece->done = true;
        }
        parsed_.notify_all();
    }
}

} // namespace lup::send::dav
