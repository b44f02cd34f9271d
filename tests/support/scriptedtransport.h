#pragma once

#include "core/httptransport.h"

#include <QHash>
#include <QList>

namespace qv::test {

// Answers requests from a table of URLs; a URL not in the table fails like
// a host that does not answer. Every request is recorded.
class ScriptedTransport : public HttpTransport {
public:
    struct Request {
        QString method;
        QString url;
        FormRequest form;
        int timeoutMs;
    };

    HttpReply get(const QString& url, int readTimeoutMs) override {
        requests.append({QStringLiteral("GET"), url, {}, readTimeoutMs});
        return answer(url);
    }
    HttpReply postform(const QString& url, const FormRequest& form, int readTimeoutMs) override {
        requests.append({QStringLiteral("POST"), url, form, readTimeoutMs});
        return answer(url);
    }

    void reply(const QString& url, const QString& text) { replies.insert(url, text); }

    QStringList urls() const {
        QStringList list;
        for (const auto& r : requests)
            list << r.method + QLatin1Char(' ') + r.url;
        return list;
    }

    QHash<QString, QString> replies;
    QList<Request> requests;

private:
    HttpReply answer(const QString& url) {
        HttpReply r;
        if (replies.contains(url)) {
            r.ok = true;
            r.status = 200;
            r.text = replies.value(url);
        } else {
            r.error = QStringLiteral("no answer");
        }
        return r;
    }
};

} // namespace qv::test
