// Helpers shared by the engine's layers: memory, growable buffers, stacks and
// queues, character classes, and the reader and scanner entry points that the
// event parser uses.
#ifndef VELM_YAML_ENGINE_INTERNAL_H
#define VELM_YAML_ENGINE_INTERNAL_H

#include "yaml/engine/velm_yaml_engine.h"

#include <cstdlib>
#include <cstring>

namespace velm {
namespace yaml {

const uint32_t YAML_INPUT_RAW_BUFFER_SIZE = 16384;
const uint32_t YAML_INPUT_BUFFER_SIZE = YAML_INPUT_RAW_BUFFER_SIZE * 3;
const uint32_t YAML_OUTPUT_BUFFER_SIZE = 16384;
const uint32_t YAML_OUTPUT_RAW_BUFFER_SIZE = YAML_OUTPUT_BUFFER_SIZE * 2 + 2;
const uint32_t YAML_INITIAL_STACK_SIZE = 16;
const uint32_t YAML_INITIAL_QUEUE_SIZE = 16;
const uint32_t YAML_INITIAL_STRING_SIZE = 16;
const uint32_t YAML_NEW_LINE_COMMENT_SIZE = 16384;
const uint32_t YAML_END_OF_LINE_COMMENT_SIZE = 2000;
const uint32_t YAML_PENDING_COMMENT_SIZE = 16384;
// A simple key lies on one line and spans at most this many characters.
const uint32_t YAML_MAX_SIMPLE_KEY_LENGTH = 1024;

void *yaml_malloc(size_t size);
void *yaml_realloc(void *ptr, size_t size);
void yaml_free(void *ptr);
yaml_char_t *yaml_strdup(const yaml_char_t *text);

// Doubles a byte buffer (1 byte when it had none), zero-filling the new half;
// returns 0 and changes nothing when it cannot grow.
int yaml_string_extend(yaml_char_t **start, yaml_char_t **pointer, yaml_char_t **end);
// Appends b's bytes (start to pointer) at a's pointer, growing a as needed.
int yaml_string_join(yaml_char_t **a_start, yaml_char_t **a_pointer, yaml_char_t **a_end,
                     yaml_char_t **b_start, yaml_char_t **b_pointer, yaml_char_t **b_end);

// 1 for a character the reader accepts: tab, line feed, carriage return,
// 20-7E, 85, A0-D7FF, E000-FFFD, 10000-10FFFF.
inline bool yaml_is_allowed_character(uint32_t value)
{
    return value == 0x09 || value == 0x0A || value == 0x0D || (value >= 0x20 && value <= 0x7E) ||
           value == 0x85 || (value >= 0xA0 && value <= 0xD7FF) ||
           (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
}

// A growable working text of the scanner.
struct yaml_string_t {
    yaml_char_t *start;
    yaml_char_t *end;
    yaml_char_t *pointer;
};

int yaml_string_init(yaml_string_t *string);
void yaml_string_free(yaml_string_t *string);
void yaml_string_clear(yaml_string_t *string);

template <typename T>
int yaml_stack_initialize(yaml_stack_t<T> *stack, uint32_t size)
{
    stack->start = static_cast<T *>(yaml_malloc(size * sizeof(T)));
    if (!stack->start) {
        stack->top = stack->end = nullptr;
        return 0;
    }
    stack->top = stack->start;
    stack->end = stack->start + size;
    return 1;
}

template <typename T>
void yaml_stack_free(yaml_stack_t<T> *stack)
{
    yaml_free(stack->start);
    stack->start = stack->top = stack->end = nullptr;
}

template <typename T>
bool yaml_stack_empty(const yaml_stack_t<T> *stack)
{
    return stack->start == stack->top;
}

template <typename T>
int yaml_stack_extend(yaml_stack_t<T> *stack)
{
    size_t count = static_cast<size_t>(stack->end - stack->start);
    size_t newCount = count ? count * 2 : 1;
    T *grown = static_cast<T *>(yaml_realloc(stack->start, newCount * sizeof(T)));
    if (!grown)
        return 0;
    stack->top = grown + (stack->top - stack->start);
    stack->start = grown;
    stack->end = grown + newCount;
    return 1;
}

// Returns 0 when the stack cannot grow; the caller records the memory error.
template <typename T>
int yaml_stack_push(yaml_stack_t<T> *stack, const T &value)
{
    if (stack->top == stack->end && !yaml_stack_extend(stack))
        return 0;
    *(stack->top++) = value;
    return 1;
}

template <typename T>
T yaml_stack_pop(yaml_stack_t<T> *stack)
{
    return *(--stack->top);
}

template <typename T>
int yaml_queue_initialize(yaml_queue_t<T> *queue, uint32_t size)
{
    queue->start = static_cast<T *>(yaml_malloc(size * sizeof(T)));
    if (!queue->start) {
        queue->head = queue->tail = queue->end = nullptr;
        return 0;
    }
    queue->head = queue->tail = queue->start;
    queue->end = queue->start + size;
    return 1;
}

template <typename T>
void yaml_queue_free(yaml_queue_t<T> *queue)
{
    yaml_free(queue->start);
    queue->start = queue->head = queue->tail = queue->end = nullptr;
}

template <typename T>
bool yaml_queue_empty(const yaml_queue_t<T> *queue)
{
    return queue->head == queue->tail;
}

// Doubles the storage when it is full from its very start, else moves the
// queued items to the front once the tail has reached the end.
template <typename T>
int yaml_queue_extend(yaml_queue_t<T> *queue)
{
    if (queue->start == queue->head && queue->tail == queue->end) {
        size_t count = static_cast<size_t>(queue->end - queue->start);
        size_t newCount = count ? count * 2 : 1;
        T *grown = static_cast<T *>(yaml_realloc(queue->start, newCount * sizeof(T)));
        if (!grown)
            return 0;
        queue->head = grown + (queue->head - queue->start);
        queue->tail = grown + (queue->tail - queue->start);
        queue->start = grown;
        queue->end = grown + newCount;
    }
    if (queue->tail == queue->end) {
        if (queue->head != queue->tail)
            std::memmove(static_cast<void *>(queue->start), static_cast<void *>(queue->head),
                         static_cast<size_t>(queue->tail - queue->head) * sizeof(T));
        queue->tail = queue->start + (queue->tail - queue->head);
        queue->head = queue->start;
    }
    return 1;
}

template <typename T>
int yaml_queue_enqueue(yaml_queue_t<T> *queue, const T &value)
{
    if (queue->tail == queue->end && !yaml_queue_extend(queue))
        return 0;
    *(queue->tail++) = value;
    return 1;
}

template <typename T>
T yaml_queue_dequeue(yaml_queue_t<T> *queue)
{
    return *(queue->head++);
}

// Inserts value at position index counted from the head.
template <typename T>
int yaml_queue_insert(yaml_queue_t<T> *queue, size_t index, const T &value)
{
    if (queue->tail == queue->end && !yaml_queue_extend(queue))
        return 0;
    std::memmove(static_cast<void *>(queue->head + index + 1),
                 static_cast<void *>(queue->head + index),
                 (static_cast<size_t>(queue->tail - queue->head) - index) * sizeof(T));
    queue->head[index] = value;
    queue->tail++;
    return 1;
}

// Reader: makes at least length decoded characters available at the buffer's
// pointer (fewer only at the end, where the appended NUL counts as one).
int yaml_parser_update_buffer(yaml_parser_t *parser, uint32_t length);

// Scanner: fetches tokens until the head of the queue is final.
int yaml_parser_fetch_more_tokens(yaml_parser_t *parser);

// The head token, or null on an error; stays owned by the queue.
yaml_token_t *yaml_parser_peek_token(yaml_parser_t *parser);
// Moves past the head token; its texts now belong to whoever took them.
void yaml_parser_skip_token(yaml_parser_t *parser);

// Records a memory failure on the parser; returns 0.
int yaml_parser_set_memory_error(yaml_parser_t *parser);

// Parser: runs one step of the event state machine.
int yaml_parser_state_machine(yaml_parser_t *parser, yaml_event_t *event);

// Programming errors that no input can cause stop the process with the file
// and the condition, in release builds too.
[[noreturn]] void yaml_assertion_failed(const char *file, int line, const char *condition);
#define VELM_YAML_ASSERT(condition)                                                    \
    do {                                                                               \
        if (!(condition))                                                              \
            ::velm::yaml::yaml_assertion_failed(__FILE__, __LINE__, #condition);       \
    } while (0)

} // namespace yaml
} // namespace velm

#endif
