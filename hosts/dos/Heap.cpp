// malloc, calloc, realloc and free over the heap's chunk of extended memory: first fit over one
// list of blocks in address order, each with a header of its size and whether it is free;
// neighbouring free blocks merge when freed. Blocks are 16-byte aligned. Only the tracker library
// uses it (the presentation's own blocks come from its pools).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hosts/dos/Runtime.h"

namespace {

struct Block {
  uint32_t size;  // bytes after the header
  uint32_t free;
  Block* previous;
  uint32_t spare;
};
static_assert(sizeof(Block) == 16);

Block* First = nullptr;
uint8_t* End = nullptr;

Block* Next(Block* block) {
  uint8_t* next = reinterpret_cast<uint8_t*>(block + 1) + block->size;
  return next >= End ? nullptr : reinterpret_cast<Block*>(next);
}

void Split(Block* block, uint32_t size) {
  if (block->size < size + 2 * sizeof(Block)) return;
  Block* rest = reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(block + 1) + size);
  rest->size = block->size - size - sizeof(Block);
  rest->free = 1;
  rest->previous = block;
  block->size = size;
  if (Block* after = Next(rest)) after->previous = rest;
}

// Merges `block` with the free block after it, if there is one.
void MergeNext(Block* block) {
  Block* next = Next(block);
  if (next == nullptr || !next->free) return;
  block->size += sizeof(Block) + next->size;
  if (Block* after = Next(block)) after->previous = block;
}

uint32_t Rounded(size_t size) { return static_cast<uint32_t>((size + 15) & ~size_t{15}); }

}  // namespace

namespace dos {

void StartHeap(uint32_t next, uint32_t top) {
  next = (next + 15) & ~15u;
  First = reinterpret_cast<Block*>(next);
  End = reinterpret_cast<uint8_t*>(top);
  First->size = top - next - sizeof(Block);
  First->free = 1;
  First->previous = nullptr;
}

}  // namespace dos

extern "C" {

void* malloc(size_t size) {
  if (size == 0) size = 1;
  if (size > 0x7FFFFFF0u) return nullptr;
  const uint32_t wanted = Rounded(size);
  for (Block* block = First; block != nullptr; block = Next(block)) {
    if (block->free && block->size >= wanted) {
      Split(block, wanted);
      block->free = 0;
      return block + 1;
    }
  }
  return nullptr;
}

void free(void* pointer) {
  if (pointer == nullptr) return;
  Block* block = static_cast<Block*>(pointer) - 1;
  block->free = 1;
  MergeNext(block);
  if (block->previous != nullptr && block->previous->free) MergeNext(block->previous);
}

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > 0x7FFFFFF0u / size) return nullptr;
  void* pointer = malloc(count * size);
  if (pointer != nullptr) std::memset(pointer, 0, count * size);
  return pointer;
}

void* realloc(void* pointer, size_t size) {
  if (pointer == nullptr) return malloc(size);
  if (size == 0) {
    free(pointer);
    return nullptr;
  }
  Block* block = static_cast<Block*>(pointer) - 1;
  const uint32_t wanted = Rounded(size);
  if (block->size >= wanted) {
    Split(block, wanted);
    if (Block* rest = Next(block); rest != nullptr && rest->free) MergeNext(rest);
    return pointer;
  }
  Block* next = Next(block);
  if (next != nullptr && next->free && block->size + sizeof(Block) + next->size >= wanted) {
    MergeNext(block);
    Split(block, wanted);
    return pointer;
  }
  void* moved = malloc(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, pointer, block->size);
  free(pointer);
  return moved;
}

}  // extern "C"
