# The replies the fault simulator spoils, by command (the Windows TCP tests use these numbers).
# Replies to the echo command 0x7E come in pieces; the other commands are none the terminals
# know, so only the fault decides what the host sees.
fault_arguments=(
  --fault family=node,command=0x7E,pieces=4,piece-delay=60
  --fault family=node,command=0x22,silent
  --fault family=node,command=0x24,wrong-crc
  --fault family=node,command=0x25,status=3
  --fault family=gcu,command=0x7E,pieces=2,piece-delay=150
  --fault family=gcu,command=0x32,silent
  --fault family=gcu,command=0x33,status=1,detail=0x1234
)
