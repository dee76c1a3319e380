#pragma once

#include "platform/Messages.h"

#include <QList>

namespace qvtest {

// Records every message box instead of showing it, for as long as it lives.
class MessageRecorder
{
public:
    MessageRecorder()
    {
        qv::setMessageHook([this](const qv::MessageRecord& r) { records.append(r); });
    }
    ~MessageRecorder()
    {
        qv::setMessageHook({});
        qv::setQuestionAnswerer({});
    }
    // Answers every question recorded from now on (without it, each takes its default answer).
    void answerQuestions(std::function<bool(const QString&)> answer)
    {
        qv::setQuestionAnswerer([answer](const qv::MessageRecord& r) { return answer(r.text); });
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    QStringList texts() const
    {
        QStringList out;
        for (const auto& r : records)
            out << r.text;
        return out;
    }
    void clear() { records.clear(); }

    QList<qv::MessageRecord> records;
};

} // namespace qvtest
