/* Points of a rectangle and the length of the path around them. */
#define POINT_COUNT 4

/* Sums |dx| + |dy| between neighbouring points around a closed path; the fixed rectangle gives 3 +
   4 + 3 + 4 = 14. */
struct point {
    int x;
    int y;
};

struct point corners[POINT_COUNT] = {{0, 0}, {3, 0}, {3, 4}, {0, 4}};

static int absolute(int value)
{
    return value < 0 ? -value : value;
}

int distance(const struct point *a, const struct point *b)
{
    int dx = absolute(b->x - a->x);
    int dy = absolute(b->y - a->y);
    return dx + dy;
}

int perimeter(const struct point *points, int count)
{
    int i;
    int sum = 0;
    for (i = 0; i < count; i++) {
        /* The modulo closes the path: with count 4, point 3 pairs with point 0. */
        sum += distance(&points[i], &points[(i + 1) % count]);
    }
    return sum;
}

int rectanglePerimeter(void)
{
    return perimeter(corners, POINT_COUNT);
}
