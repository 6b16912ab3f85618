#pragma once
// The event pump on Qt's event loop: posted callbacks are precise single-shot timers, so the
// driver's events run only while Qt processes pending events.

#include <QElapsedTimer>
#include <QObject>
#include <map>
#include <memory>

#include "component/EventPump.h"

class QTimer;

namespace Forms {

class QtEventPump final : public QObject, public VnsrLib::EventPump {
    Q_OBJECT
  public:
    explicit QtEventPump(QObject* parent = nullptr);
    ~QtEventPump() override;

    Ticket Post(Callback callback) override;
    Ticket PostAfter(Clock delay, Callback callback) override;
    void Cancel(Ticket ticket) override;
    void ProcessPending() override;
    void WaitForEvents(Clock maxWait) override;
    Clock Now() const override;

    std::size_t PendingCount() const { return timers_.size(); }

  private:
    int WholeMillisecondsUntil(Clock due) const;

    QElapsedTimer clock_;
    std::map<Ticket, QTimer*> timers_;
    Ticket next_ = 1;
};

}  // namespace Forms
