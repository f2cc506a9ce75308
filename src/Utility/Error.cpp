/*
 * Implements an error as a linked chain in which each node owns the next through _context.
 * Copying, printing and releasing walk that chain in loops, so its length does not load the call
 * stack. Assignment, setContext and the destructor pass the context they let go of to
 * releaseChain.
 */
#include "Error.h"

#include "EnumUtils.h"

namespace util {

// Releases a chain node by node, so that a long chain does not recurse.
void Error::releaseChain(std::unique_ptr<Error> head)
{
    while (head) {
        // The rest is detached first, so that the node deleted by the next line has no context
        // left for its destructor to follow.
        std::unique_ptr<Error> next = std::move(head->_context);
        head = std::move(next);
    }
}

Error::Error(const Error& other) : _model(other._model ? other._model->clone() : nullptr)
{
    // Points at the last node built so far; each clone is hung onto it, which keeps the order of
    // the source.
    Error* tail = this;
    for (const Error* source = other._context.get(); source != nullptr; source = source->_context.get()) {
        std::unique_ptr<Error> node(new Error(source->_model ? source->_model->clone() : nullptr));
        Error* nodePtr = node.get();
        tail->_context = std::move(node);
        tail = nodePtr;
    }
}

Error& Error::operator=(const Error& other)
{
    if (this != &other) {
        // The copy is complete before this error changes, so a clone that throws leaves it as it
        // was.
        Error copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Error& Error::operator=(Error&& other) noexcept
{
    if (this != &other) {
        std::unique_ptr<Error> oldContext = std::move(_context);
        _model = std::move(other._model);
        _context = std::move(other._context);
        releaseChain(std::move(oldContext));
    }
    return *this;
}

Error::~Error()
{
    releaseChain(std::move(_context));
}

void Error::setContext(std::unique_ptr<Error> context)
{
    std::unique_ptr<Error> oldContext = std::move(_context);
    _context = std::move(context);
    releaseChain(std::move(oldContext));
}

QString Error::ownText() const
{
    // The model is null once the error has been moved from; its text is then empty.
    return _model ? _model->toString() : QString();
}

QString Error::toString() const
{
    QString text = ownText();
    for (const Error* node = _context.get(); node != nullptr; node = node->_context.get()) {
        text += QStringLiteral(": ");
        text += node->ownText();
    }
    return text;
}

QString Error::modelText(const char* text)
{
    return QString::fromUtf8(text);
}

QString Error::modelText(const QString& text)
{
    return text;
}

QString Error::modelText(guided_actions::Error::Code code)
{
    return enum_utils::toPrettyString(code);
}

QDebug operator<<(QDebug debug, const Error& error)
{
    debug.nospace() << error.toString();
    return debug;
}

} // namespace util
