#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Answers the next modal dialog of type T, such as a message box or a file
// dialog that a click opens: from the event loop the dialog runs, answer is
// called with it as soon as it is shown. Widgets tests only.
template <typename T> class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(T*)> answer)
        : m_answer(std::move(answer)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            m_answer(dialog);
        });
        m_timer.start();
    }

private:
    std::function<void(T*)> m_answer;
    QTimer m_timer;
};
