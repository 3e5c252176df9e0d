// Detached tasks on the runtime: nobody awaits them, so whatever escapes one (an exception
// from a library, a reader, an allocation) is caught here and handed to the task's own
// completion as its failure, never to the runtime.
#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>

#include "base/result.h"

namespace vellamora {

struct TaskFailure {
  std::string what;  // the exception's text, or "unknown error"
};

inline std::string describe_exception(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
  }
  return "unknown error";
}

// Starts `task` detached. `done` gets a Result<T, TaskFailure> (Result<Unit, TaskFailure>
// for a task without a value) once the task has ended.
template <class T, class Done>
void spawn_task(const asio::any_io_executor& executor, asio::awaitable<T> task, Done done) {
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(executor, std::move(task), [done = std::move(done)](std::exception_ptr failure) mutable {
      if (failure) {
        done(Result<Unit, TaskFailure>(TaskFailure{describe_exception(failure)}));
      } else {
        done(Result<Unit, TaskFailure>(Unit{}));
      }
    });
  } else {
    asio::co_spawn(executor, std::move(task), [done = std::move(done)](std::exception_ptr failure, T value) mutable {
      if (failure) {
        done(Result<T, TaskFailure>(TaskFailure{describe_exception(failure)}));
      } else {
        done(Result<T, TaskFailure>(std::move(value)));
      }
    });
  }
}

// spawn_task, with the task's cancellation bound to `slot`: a cancellation emitted there stops
// the operation the task waits on.
template <class Done>
void spawn_task(const asio::any_io_executor& executor, asio::awaitable<void> task, asio::cancellation_slot slot,
                Done done) {
  asio::co_spawn(executor, std::move(task),
                 asio::bind_cancellation_slot(slot, [done = std::move(done)](std::exception_ptr failure) mutable {
                   if (failure) {
                     done(Result<Unit, TaskFailure>(TaskFailure{describe_exception(failure)}));
                   } else {
                     done(Result<Unit, TaskFailure>(Unit{}));
                   }
                 }));
}

// A task whose value nobody wants; `on_failure` hears of what escaped it.
template <class OnFailure>
void spawn_detached(const asio::any_io_executor& executor, asio::awaitable<void> task, OnFailure on_failure) {
  spawn_task(executor, std::move(task), [on_failure = std::move(on_failure)](Result<Unit, TaskFailure> outcome) mutable {
    if (!outcome) on_failure(outcome.error());
  });
}

// spawn_detached, cancelled through `slot`.
template <class OnFailure>
void spawn_detached(const asio::any_io_executor& executor, asio::awaitable<void> task, asio::cancellation_slot slot,
                    OnFailure on_failure) {
  spawn_task(executor, std::move(task), slot, [on_failure = std::move(on_failure)](Result<Unit, TaskFailure> outcome) mutable {
    if (!outcome) on_failure(outcome.error());
  });
}

}  // namespace vellamora
