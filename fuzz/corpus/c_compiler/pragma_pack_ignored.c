#pragma pack(3)
#pragma pack(pop)
#pragma pack
#pragma pack(1
#pragma pack(push, 1, 2)
#pragma pack(pop, 2)
#pragma pack(show)
#pragma pack(2) junk
typedef __attribute__((packed)) struct { char a; int b; } T;
int x __attribute__((packed));
struct __attribute__((packed)) S;
struct S { char a; int b : 7; unsigned char c : 6; } __attribute__(());
enum __attribute__((packed)) E { A };
int main(void) { return sizeof(struct S); }
