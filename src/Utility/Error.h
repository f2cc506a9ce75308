#pragma once

#include "GuidedActions/Utils/GuidedActionsError.h"

#include <QDebug>
#include <QString>

#include <memory>
#include <type_traits>
#include <utility>

namespace util {

// Error value of the newer code: one model that says what went wrong (a literal
// text, a string or a guided-actions code) and an optional context error, which can
// have a context of its own. The error is the head of that chain and owns it.
class Error
{
public:
    class ErrorConcept
    {
    public:
        virtual ~ErrorConcept() = default;
        virtual QString toString() const = 0;
        virtual std::unique_ptr<ErrorConcept> clone() const = 0;
    };

    template <typename T>
    class ErrorModel final : public ErrorConcept
    {
    public:
        explicit ErrorModel(T value) : _value(std::move(value)) {}

        QString toString() const override { return Error::modelText(_value); }
        std::unique_ptr<ErrorConcept> clone() const override { return std::make_unique<ErrorModel>(_value); }

    private:
        T _value;
    };

private:
    template <typename T>
    static constexpr bool isModelType = std::is_same_v<T, const char*> || std::is_same_v<T, QString>
                                        || std::is_same_v<T, guided_actions::Error::Code>;

public:
    // From a literal text (kept by pointer, not copied), a string or a code.
    template <typename T, std::enable_if_t<isModelType<T>, int> = 0>
    Error(T value) : _model(std::make_unique<ErrorModel<T>>(std::move(value)))
    {
    }

    Error(const Error& other);
    Error(Error&& other) noexcept = default;
    Error& operator=(const Error& other);
    Error& operator=(Error&& other) noexcept;
    ~Error();

    // Makes `value` (a model value, or an error moved in with its own chain) the
    // context of this error, replacing any context it had.
    template <typename T>
    Error& withContext(T value)
    {
        static_assert(isModelType<T> || std::is_same_v<T, Error>, "unsupported context type");
        setContext(std::make_unique<Error>(std::move(value)));
        return *this;
    }

    const Error* context() const { return _context.get(); }

    // "message: context: context of the context".
    QString toString() const;

private:
    static QString modelText(const char* text);
    static QString modelText(const QString& text);
    static QString modelText(guided_actions::Error::Code code);

    explicit Error(std::unique_ptr<ErrorConcept> model) : _model(std::move(model)) {}
    static void releaseChain(std::unique_ptr<Error> head);
    void setContext(std::unique_ptr<Error> context);
    QString ownText() const;

    std::unique_ptr<ErrorConcept> _model;
    std::unique_ptr<Error> _context;
};

QDebug operator<<(QDebug debug, const Error& error);

} // namespace util
