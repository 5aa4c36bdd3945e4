#pragma once

#include "HangBound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Answers the next modal dialog as soon as it is up: `answer` gets the dialog and
// must close it. The watch ends with the answer, or unanswered after `limitMs` (a
// bound for a dialog that never comes, not a pause). `answered()` tells which.
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer, int limitMs = chipsim::kHangMs)
        : state(std::make_shared<State>())
    {
        state->answer = std::move(answer);
        state->clock.start();
        State* s = state.get();  // the timer and its connection go with the state
        state->timer.setInterval(5);
        QObject::connect(&state->timer, &QTimer::timeout, [s, limitMs] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                if (w->isVisible()) {
                    s->timer.stop();
                    s->answered = true;
                    s->answer(w);
                    return;
                }
            }
            if (s->clock.elapsed() > limitMs)
                s->timer.stop();
        });
        state->timer.start();
    }
    ~ModalAnswer() { state->timer.stop(); }
    bool answered() const { return state->answered; }

private:
    struct State
    {
        std::function<void(QWidget*)> answer;
        QTimer timer;
        QElapsedTimer clock;
        bool answered = false;
    };
    std::shared_ptr<State> state;
};
