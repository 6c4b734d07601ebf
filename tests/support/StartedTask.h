#pragma once

#include "platform/core/Error.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>

// A task the test starts without awaiting it: its result or error once `done` is set.
template<typename T>
struct StartedTask
{
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    // The message of the Error it threw; empty on success.
    QString error;
};

namespace StartedTaskDetail {

template<typename T>
QCoro::Task<void> follow(QCoro::Task<T> task, std::shared_ptr<StartedTask<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (const Error& error) {
        outcome->error = error.message();
    }
    outcome->done = true;
}

} // namespace StartedTaskDetail

// Runs the task up to its first suspension and returns where its outcome will be.
template<typename T>
std::shared_ptr<StartedTask<T>> startTask(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<StartedTask<T>>();
    StartedTaskDetail::follow(std::move(task), outcome);
    return outcome;
}
